/*
 * Keeps the container node of the queues ("Fronty"): it creates and finds its queue children by
 * number or mask, moves their data and statistics files when a queue's key changes, and holds the
 * shared call list. Each tick first hands out the disk's answers to durable writes, then ticks the
 * children and runs the calling cycle. CallStored records a queue's store count at a call, so that
 * CallOnDisk can hold the call back until that write is answered. Broadcasts go to an installed
 * handler when there is one, otherwise to the stations.
 */
#include "engine/queuesnode.h"

#include "engine/buttonsnode.h"
#include "engine/callingcycle.h"
#include "engine/candidate.h"
#include "engine/commands.h"
#include "engine/durablefile.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/queuenode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

TQueuesNode::TQueuesNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Fronty"_s;
    AddText = u"Frontu"_s;
    TitleText = u"front"_s;
    KeyName = u"Queues"_s;
    EditorClass = u"TSetupQueues"_s;
    Editable = true;
    Kind = Container;
    MaxChildren = 8;
    // Queue masks travel as three digits.
    HighestChildNumber = HighestMaskNumber;
    ChildClass = TSetupNode::ClassOf<TQueueNode>();
}

TQueuesNode::~TQueuesNode() {
    // The queues are freed by the base, after this node's own fields: free their candidates
    // now, while the call list still exists, and without telling anybody (program end).
    CallList.clear();
    for (TQueueNode* q : Queues())
        q->DiscardCandidates();
}

void TQueuesNode::Load(TRegistry& key) {
    if (key.ValueExists(u"Invitation"_s))
        Invitation = key.ReadInteger(u"Invitation"_s);
    // A missing value gives DefaultHistoryDays, and a stored 0 or negative value becomes 1.
    HistoryDays = std::max(1, key.ReadInteger(u"HistoryDays"_s, DefaultHistoryDays));
    Tree()->Ports().History().KeepDays(HistoryDays);
}

void TQueuesNode::Tick() {
    // What the disk answered since the last tick (a ticket waiting for its candidate's write).
    DeliverDurableWriteResults();
    TSetupNode::Tick();
    CallingCycle::Run(*this);
}

void TQueuesNode::CallStored(TQueueNode* queue) {
    CallQueue = queue;
    // The count names the latest store so far: with 7 stores queued, the call waits until
    // StoreAnswered(7), which means the 7th write was written or failed. A null queue stores 0.
    CallStore = queue ? queue->StoreCount() : 0;
}

bool TQueuesNode::CallOnDisk() const {
    // With no recorded call queue there is nothing to wait for.
    if (!CallQueue)
        return true;
    const QList<TQueueNode*> queues = Queues();
    // A queue deleted meanwhile holds nothing back.
    return !queues.contains(CallQueue) || CallQueue->StoreAnswered(CallStore);
}

int TQueuesNode::CalledNumber(int mask) const {
    return CallingCycle::CalledNumber(*this, mask);
}

void TQueuesNode::DoorEntered(int mask) {
    CallingCycle::DoorEntered(*this, mask);
}

void TQueuesNode::RegisterDefaults(TSetupTree& tree) {
    tree.AddDefaultsStep(20, [](TSetupTree& t) {
        // This defaults step (order 20) is skipped when the tree has no queues node. Otherwise it
        // creates queue 1 numbering 100..999 and queue 2 numbering 10..99, both with count out 5
        // and repeat time 3.
        if (!t.QueuesNode)
            return;
        t.QueuesNode->CreateQueue(1, u"K lékaři"_s, 100, 999, 5, 3);
        t.QueuesNode->CreateQueue(2, u"K sestře"_s, 10, 99, 5, 3);
    });
}

TQueueNode* TQueuesNode::CreateQueue(int number, const QString& name, int minNumber, int maxNumber,
                                     int countOut, int repeatTime) {
    // An existing queue of that number is returned with its stored values left as they are.
    if (TQueueNode* existing = QueueByNumber(number))
        return existing;
    // A number outside 1..HighestChildNumber, or a node without child keys, gives nullptr.
    if (number < 1 || number > HighestChildNumber || !ChildKeys)
        return nullptr;
    TSetupNode* node = AddChildWithValues(PadNumber3(number), [&](TRegistry& reg) {
        reg.WriteString(u"Name"_s, name);
        reg.WriteInteger(u"Min"_s, minNumber);
        reg.WriteInteger(u"Max"_s, maxNumber);
        reg.WriteInteger(u"Count Out"_s, countOut);
        reg.WriteInteger(u"Repeat Time"_s, repeatTime);
    });
    // This is nullptr when the new child is not a TQueueNode.
    return dynamic_cast<TQueueNode*>(node);
}

void TQueuesNode::ChildKeyAssigned(const QString& key, const QString& previous) {
    // Pending durable writes are flushed before any file is removed or renamed under them.
    FlushDurableWrites();
    for (const QString& extension : {u".data"_s, u".stat"_s}) {
        // A file left under the number belongs to no queue any more (a deleted one).
        const QString target = AbsoluteFromProgram(u"Queue number "_s + key + extension);
        QFile::remove(target);
        // A new queue (no previous key) only clears the target. A failed rename is logged, and the
        // source file stays where it is.
        if (previous.isEmpty())
            continue;
        const QString source = AbsoluteFromProgram(u"Queue number "_s + previous + extension);
        if (QFile::exists(source) && !QFile::rename(source, target))
            qWarning("Lobrana: %s could not be renamed to %s", qPrintable(source),
                     qPrintable(target));
    }
}

QList<TQueueNode*> TQueuesNode::Queues() const {
    QList<TQueueNode*> queues;
    // Children that are not queues are skipped.
    for (const auto& child : Children())
        if (auto* q = dynamic_cast<TQueueNode*>(child.get()))
            queues.append(q);
    return queues;
}

TQueueNode* TQueuesNode::QueueByMask(int mask) const {
    for (TQueueNode* q : Queues())
        if (q->Mask() == mask)
            return q;
    return nullptr;
}

TQueueNode* TQueuesNode::QueueByNumber(int number) const {
    for (TQueueNode* q : Queues())
        if (q->Number() == number)
            return q;
    return nullptr;
}

int TQueuesNode::AllQueues() const {
    // The mask is the OR of every queue's mask, and 0 when there are no queues.
    int mask = 0;
    for (TQueueNode* q : Queues())
        mask |= q->Mask();
    return mask;
}

void TQueuesNode::AppendCall(TCandidate* candidate) {
    if (candidate)
        CallList.append(candidate);
}

void TQueuesNode::RegisterCall(TCandidate* candidate) {
    if (!candidate)
        return;
    // Only a candidate in the Calling state sets LastCalled and sends DoorCallStarted with its
    // queue's mask. Every candidate gets the current tick as its stamp and is appended, even if it
    // is already listed. ForgetCall removes every copy.
    if (candidate->State == TCandidate::Calling) {
        LastCalled = candidate->Number;
        if (candidate->Queue)
            Tree()->Ports().Devices().DoorEvent(IEngineDevices::DoorCallStarted,
                                                candidate->Queue->Mask());
    }
    candidate->CallStamp = Ticks;
    CallList.append(candidate);
}

void TQueuesNode::ForgetCall(TCandidate* candidate) {
    CallList.removeAll(candidate);
}

void TQueuesNode::Broadcast(int mask, int flags) {
    // An installed handler replaces the whole distribution, including the write warnings below.
    if (BroadcastHandler) {
        BroadcastHandler(mask, flags);
        return;
    }
    if (Tree())
        EngineCommands::DistributeBroadcast(*Tree(), mask, flags);
    // A window that asks for everything (a station that joins) learns of a queue file that
    // cannot be written, too.
    if (flags & FullList)
        for (TQueueNode* q : Queues())
            if (q->WriteError != 0)
                Tree()->Ports().Link().Distribute(
                    StationMessage::QueueWriteWarning(q->KeyName.toInt(), q->WriteWarning()));
}

std::optional<int> TQueuesNode::ButtonPriority(int number) const {
    // A lookup function takes precedence over the buttons. Only numbered items match, and a button
    // whose key cannot be opened gives priority 0. When nothing matches, or there are no buttons,
    // the result is nullopt.
    if (ButtonPriorityLookup)
        return ButtonPriorityLookup(number);
    TButtonsNode* buttons = Tree() ? Tree()->ButtonsNode : nullptr;
    if (!buttons)
        return std::nullopt;
    for (const auto& child : buttons->Children()) {
        if (child->Kind == TSetupNode::NumberedItem && child->Number() == number) {
            TRegistry reg;
            return child->OpenKey(reg) ? reg.ReadInteger(u"Priority"_s) : 0;
        }
    }
    return std::nullopt;
}
