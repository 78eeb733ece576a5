/*
 * Holds the setup tree: up to five top-level nodes built from per-slot class functions, typed
 * pointers to them, the observers that are told of every insertion and removal, and a 100 ms timer
 * that ticks the live nodes. Start builds the tree, applies the loaded computer type again, then
 * either runs the defaults steps or sends "*pX". Computer type 2 keeps only the connect node.
 * Nodes enter through InsertNode from their own Attach and leave through RemoveNode, which clears
 * the matching slot pointer before the node is destroyed. Outgoing text goes through the connect
 * node when there is one, otherwise to the local sinks.
 */
#include "engine/setuptree.h"

#include "engine/buttonsnode.h"
#include "engine/connectnode.h"
#include "engine/durablefile.h"
#include "engine/helpers.h"
#include "engine/linktransport.h"
#include "engine/operatorside.h"
#include "engine/queuesnode.h"

using namespace Qt::StringLiterals;

TSetupTree::TSetupTree(QObject* parent) : QObject(parent) {
    TimerObject.setInterval(100);
    TimerObject.setTimerType(Qt::PreciseTimer);
    connect(&TimerObject, &QTimer::timeout, this, &TSetupTree::OnTimer);
    TopClasses[SlotConnect] = TSetupNode::ClassOf<TConnectNode>();
    TopClasses[SlotButtons] = TSetupNode::ClassOf<TButtonsNode>();
    TopClasses[SlotQueues] = TSetupNode::ClassOf<TQueuesNode>();
    AddDefaultsStep(0, [](TSetupTree& tree) {
        // Only a missing type is written: a configured server or station stays what it is.
        TRegistry reg;
        if (tree.ConnectNode && tree.ConnectNode->OpenKey(reg) &&
            !reg.ValueExists(u"ComputerType"_s)) {
            reg.WriteInteger(u"ComputerType"_s, 0);
            // Loading again keeps the node's ComputerType field in step with the value just
            // written.
            tree.ConnectNode->Load(reg);
        }
    });
}

TSetupTree::~TSetupTree() {
    // The timer stops and durable writes are flushed before any node is destroyed; the slot
    // pointers are cleared before Top is emptied, so none of them outlives its node.
    TimerObject.stop();
    FlushDurableWrites();
    Observers.clear();
    ConnectNode = nullptr;
    PrintBoxesNode = nullptr;
    ButtonsNode = nullptr;
    QueuesNode = nullptr;
    CamerasNode = nullptr;
    while (!Top.empty())
        Top.pop_back();
}

void TSetupTree::SetTopClass(TopSlot slot, TNodeClass cls) {
    TopClasses[slot] = std::move(cls);
}

void TSetupTree::AddDefaultsStep(int order, std::function<void(TSetupTree&)> step) {
    DefaultSteps.emplace(order, std::move(step));
}

TSetupNode* TSetupTree::TopNode(int row) const {
    return row >= 0 && row < int(Top.size()) ? Top[size_t(row)].get() : nullptr;
}

void TSetupTree::InsertNode(TSetupNode* node) {
    if (node->Parent) {
        TSetupNode* parent = node->Parent;
        // The row is taken before the append, so NodeAboutToBeAdded gets the index the node will
        // occupy and NodeAdded follows once the node is in place.
        int row = parent->ChildCount();
        Notify([&](ITreeObserver* o) { o->NodeAboutToBeAdded(parent, row); });
        parent->ChildList.emplace_back(node);
    } else {
        int row = int(Top.size());
        Notify([&](ITreeObserver* o) { o->NodeAboutToBeAdded(nullptr, row); });
        Top.emplace_back(node);
    }
    Notify([&](ITreeObserver* o) { o->NodeAdded(node); });
}

TSetupNode* TSetupTree::AddTopNode(TopSlot slot) {
    if (!TopClasses[slot])
        return nullptr;
    // The class function constructs and attaches the node, and Attach has already put it into Top.
    TSetupNode* node = TopClasses[slot](this, nullptr);
    switch (slot) {
    case SlotConnect:
        // dynamic_cast gives null when SetTopClass installed a class of another type, leaving that
        // slot pointer unset.
        ConnectNode = dynamic_cast<TConnectNode*>(node);
        break;
    case SlotPrintBoxes:
        PrintBoxesNode = node;
        break;
    case SlotButtons:
        ButtonsNode = dynamic_cast<TButtonsNode*>(node);
        break;
    case SlotQueues:
        QueuesNode = dynamic_cast<TQueuesNode*>(node);
        break;
    case SlotCameras:
        CamerasNode = node;
        break;
    case SlotCount:
        break;
    }
    return node;
}

void TSetupTree::ForgetTopNode(TSetupNode* node) {
    if (node == ConnectNode)
        ConnectNode = nullptr;
    if (node == PrintBoxesNode)
        PrintBoxesNode = nullptr;
    if (node == ButtonsNode)
        ButtonsNode = nullptr;
    if (node == QueuesNode)
        QueuesNode = nullptr;
    if (node == CamerasNode)
        CamerasNode = nullptr;
}

void TSetupTree::BuildTree() {
    TStoreBatch batch;
    // IsLoaded stays false during the rebuild, so ResumeTimer cannot start the timer half way.
    IsLoaded = false;
    // Old nodes are removed without deleting their keys; the new nodes read the same keys again.
    while (!Top.empty())
        RemoveNode(Top.back().get(), false);
    AddTopNode(SlotConnect);
    // The type comes from the freshly loaded connect node; without a connect node all slots are
    // built.
    if (!ConnectNode || ConnectNode->ComputerType != 2) {
        AddTopNode(SlotPrintBoxes);
        AddTopNode(SlotButtons);
        AddTopNode(SlotQueues);
        AddTopNode(SlotCameras);
    }
    if (!ShutDown)
        TimerObject.start();
    IsLoaded = true;
    emit TreeBuilt();
}

void TSetupTree::ApplyStationShape(bool station) {
    {
        TStoreBatch batch;
        if (station) {
            // Becoming a station removes the four nodes but keeps their keys, so switching back
            // reloads the same settings.
            for (TSetupNode* node : {PrintBoxesNode, static_cast<TSetupNode*>(ButtonsNode),
                                     static_cast<TSetupNode*>(QueuesNode), CamerasNode})
                if (node)
                    RemoveNode(node, false);
        } else {
            if (!PrintBoxesNode)
                AddTopNode(SlotPrintBoxes);
            if (!ButtonsNode)
                AddTopNode(SlotButtons);
            if (!QueuesNode)
                AddTopNode(SlotQueues);
            if (!CamerasNode)
                AddTopNode(SlotCameras);
        }
    }
    Notify([station](ITreeObserver* o) { o->ShapeApplied(station); });
}

void TSetupTree::ReapplyComputerType() {
    if (!ConnectNode)
        return;
    int loaded = ConnectNode->ComputerType;
    // Setting 3 and then the loaded type makes the loaded type arrive as a change from 3.
    ConnectNode->SetComputerType(3);
    ConnectNode->SetComputerType(loaded);
}

bool TSetupTree::NeedsDefaults() const {
    // A missing or empty connect node always needs defaults; type 2 needs nothing beyond it.
    if (!ConnectNode || ConnectNode->IsEmpty())
        return true;
    if (ConnectNode->ComputerType == 2)
        return false;
    // One present but empty node is enough; a node that was never built does not count.
    return (PrintBoxesNode && PrintBoxesNode->IsEmpty()) ||
           (ButtonsNode && ButtonsNode->IsEmpty()) || (QueuesNode && QueuesNode->IsEmpty());
}

void TSetupTree::Start() {
    BuildTree();
    ReapplyComputerType();
    if (NeedsDefaults())
        CreateDefaults();
    else if (ConnectNode && ConnectNode->ComputerType != 2)
        SendToEngine("*pX");
}

void TSetupTree::CreateDefaults() {
    TStoreBatch batch;
    for (auto& [order, step] : DefaultSteps)
        step(*this);
    // When the batch fails, the tree is rebuilt from what the store holds, and DefaultsCreated is
    // not emitted.
    if (!batch.End()) {
        // Nothing of the defaults was stored: the tree is read again as the store holds it,
        // and the next start tries again.
        Ports().Prompt().Inform(u"Výchozí nastavení se nepodařilo uložit."_s);
        BuildTree();
        ReapplyComputerType();
        return;
    }
    emit DefaultsCreated();
    // The operators get the queue list first, so that "show the windows" has windows to show.
    if (ConnectNode && ConnectNode->ComputerType != 2)
        SendToEngine("*pX");
    DeliverToOperator("*pV");
}

void TSetupTree::Shutdown() {
    ShutDown = true;
    TimerObject.stop();
    if (ConnectNode)
        ConnectNode->CloseSockets();
    if (ShutdownDevices)
        ShutdownDevices();
    FlushDurableWrites();
}

void TSetupTree::RemoveNode(TSetupNode* node, bool deleteKey, bool byUser) {
    if (!node)
        return;
    // The key is deleted before the row check, so a node that is not in the tree still loses its
    // key.
    if (deleteKey) {
        TRegistry reg;
        reg.DeleteKey(node->KeyPath());
    }
    TSetupNode* parent = node->Parent;
    int row = node->Row();
    if (row < 0)
        return;
    Notify([&](ITreeObserver* o) { o->NodeAboutToBeRemoved(node, byUser); });
    // Fixed nodes are not in the parent's key list, so only numbered children are taken out of it.
    if (parent && parent->ChildKeys && node->Kind != TSetupNode::FixedNode)
        parent->ChildKeys->removeAll(node->KeyName);
    ForgetTopNode(node);
    auto& list = parent ? parent->ChildList : Top;
    // The node leaves the list before its destructor runs, so observers and other code never find
    // a half-destroyed node in the tree.
    std::unique_ptr<TSetupNode> owned = std::move(list[size_t(row)]);
    list.erase(list.begin() + row);
    owned.reset();
    Notify([&](ITreeObserver* o) { o->NodeRemoved(parent, row); });
}

bool TSetupTree::DeleteExecute(TSetupNode* node) {
    if (!node || !node->CanDelete())
        return false;
    QString text = node->DeleteText.isEmpty() ? node->AddText : node->DeleteText;
    if (!Ports().Prompt().Confirm(u"Chcete smazat "_s + text + u'?'))
        return false;
    RemoveNode(node, true, true);
    return true;
}

TSetupNode* TSetupTree::AddExecute(TSetupNode* node) {
    if (!node || !node->CanAdd())
        return nullptr;
    // The timer is paused while the node is added and restarted only when it was running before,
    // so no tick reaches a half-built node.
    bool wasActive = TimerObject.isActive();
    TimerObject.stop();
    TSetupNode* added = node->AddNode();
    if (wasActive)
        TimerObject.start();
    return added;
}

void TSetupTree::SendToEngine(const QByteArray& text) {
    if (ConnectNode)
        ConnectNode->SendToEngine(text);
    else
        ExecuteLocally(text);
}

void TSetupTree::ExecuteLocally(const QByteArray& text) {
    if (EngineSink)
        EngineSink(text);
}

void TSetupTree::ExecuteLocally(const QList<QByteArray>& commands) {
    if (EngineSink)
        EngineSink(commands);
}

void TSetupTree::Distribute(const QByteArray& text) {
    if (ConnectNode)
        ConnectNode->Distribute(text);
    else
        DeliverToOperator(text);
}

void TSetupTree::Follow(const TStateUpdate& update) {
    if (ConnectNode)
        ConnectNode->Follow(update);
}

void TSetupTree::DeliverToOperator(const QByteArray& text) {
    // Both the in-process operator and the sink receive the text when both are set.
    if (Operator)
        Operator->ReceiveMessage(text);
    if (OperatorSink)
        OperatorSink(text);
}

void TSetupTree::ResumeTimer() {
    if (!ShutDown && IsLoaded)
        TimerObject.start();
}

void TSetupTree::OnTimer() {
    // Only these four slots are ticked; the buttons node gets no ticks from the timer.
    for (TSetupNode* node : {static_cast<TSetupNode*>(ConnectNode), PrintBoxesNode,
                             static_cast<TSetupNode*>(QueuesNode), CamerasNode})
        if (node)
            node->Tick();
}

void TSetupTree::AddObserver(ITreeObserver* observer) {
    Observers.push_back(observer);
}

void TSetupTree::RemoveObserver(ITreeObserver* observer) {
    std::erase(Observers, observer);
}

TSetupNode* TSetupTree::QueueByMask(int mask) const {
    if (!QueuesNode)
        return nullptr;
    for (const auto& q : QueuesNode->Children())
        if (q->Kind == TSetupNode::NumberedItem && q->Mask() == mask)
            return q.get();
    return nullptr;
}

QString TSetupTree::VersionText() {
    // The minor part is padded to two digits: major 3 and minor 5 give "3.05".
    return u"%1.%2"_s.arg(LOBRANA_VERSION_MAJOR).arg(LOBRANA_VERSION_MINOR, 2, 10, QChar(u'0'));
}

double TSetupTree::VersionNumber() {
    // Major 3 and minor 5 give 3 + 5 / 100 = 3.05, matching VersionText.
    return LOBRANA_VERSION_MAJOR + LOBRANA_VERSION_MINOR / 100.0;
}
