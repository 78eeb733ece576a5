/*
 * Builds the reason-button container and its buttons and runs a press from a print box or from the
 * operators. PressButton checks the position, the open waiting room, the button's priority and its
 * queue's state and file, then creates a candidate. With a box, it holds that box's presses until
 * the queue reports the write and prints the ticket only if the candidate is still stored
 * unchanged. InactiveMask turns the buttons and their queues into the boxes' configuration byte,
 * and each button's Load makes the boxes' configuration restart.
 */
#include "engine/buttonsnode.h"

#include "engine/candidate.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <algorithm>

using namespace Qt::StringLiterals;

TButtonsNode::TButtonsNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Tlačítka s důvody"_s;
    AddText = u"Tlačítko s důvodem"_s;
    TitleText = u"tlačítek s důvody"_s;
    KeyName = u"Buttons"_s;
    EditorClass = u"TSetupButtons"_s;
    Kind = Container;
    MaxChildren = 8;
    ChildClass = TSetupNode::ClassOf<TButtonNode>();
}

void TButtonsNode::RegisterDefaults(TSetupTree& tree) {
    // Runs as step 30 of the first run; CreateButton leaves a taken position alone, so a second
    // run adds nothing.
    tree.AddDefaultsStep(30, [](TSetupTree& t) {
        if (!t.ButtonsNode)
            return;
        t.ButtonsNode->CreateButton(u"Lékař"_s, 0, 1, 1);
        t.ButtonsNode->CreateButton(u"Sestra"_s, 1, 1, 2);
        t.ButtonsNode->CreateButton(u"Odběry Injek."_s, 2, 1, 2);
        t.ButtonsNode->CreateButton(u"Akutní ošetř."_s, 3, 3, 1);
    });
}

QList<TButtonNode*> TButtonsNode::Buttons() const {
    QList<TButtonNode*> buttons;
    for (const auto& child : Children())
        if (auto* b = dynamic_cast<TButtonNode*>(child.get()))
            buttons.append(b);
    return buttons;
}

TButtonNode* TButtonsNode::ButtonAt(int position) const {
    for (TButtonNode* b : Buttons())
        if (b->Position == position)
            return b;
    return nullptr;
}

TButtonNode* TButtonsNode::ButtonByNumber(int number) const {
    for (TButtonNode* b : Buttons())
        if (b->Number() == number)
            return b;
    return nullptr;
}

QString TButtonsNode::ButtonNameAt(int position) const {
    TButtonNode* b = ButtonAt(position);
    return b ? b->Caption : QString();
}

TQueueNode* TButtonsNode::ButtonQueue(const TButtonNode* button) const {
    if (!button || !Tree() || !Tree()->QueuesNode)
        return nullptr;
    return Tree()->QueuesNode->QueueByNumber(button->QueueNumber);
}

// Example: active buttons at positions 0 and 2 on active queues give 255 & ~1 & ~4 = 250. Every
// bit stays set while the host is not open.
quint8 TButtonsNode::InactiveMask() const {
    int mask = 255;
    if (!Tree()->Ports().Host().Opened())
        return quint8(mask);
    for (TButtonNode* b : Buttons()) {
        TQueueNode* queue = ButtonQueue(b);
        // The position check keeps the shift within the eight bits of the byte.
        if (queue && b->Priority != TCandidate::NoKind && queue->Active && b->Position >= 0 &&
            b->Position < 8)
            mask &= ~(1 << b->Position);
    }
    return quint8(mask);
}

TButtonNode* TButtonsNode::CreateButton(const QString& name, int position, int priority,
                                        int queueNumber) {
    // An existing button keeps its own values; the name, priority and queue given here are not
    // applied to it.
    if (TButtonNode* existing = ButtonAt(position))
        return existing;
    if (!ChildKeys || !CanAdd())
        return nullptr;
    // The lambda writes the new child's values into its store key.
    TSetupNode* node = AddChildWithValues(NextChildKey(), [&](TRegistry& reg) {
        reg.WriteString(u"Name"_s, name);
        reg.WriteInteger(u"Position"_s, position);
        reg.WriteInteger(u"Priority"_s, priority);
        reg.WriteInteger(u"Queue"_s, queueNumber);
    });
    // Null when the added node is not a button.
    return dynamic_cast<TButtonNode*>(node);
}

QString TButtonsNode::ManualNote() {
    return u"vložen ručně"_s;
}

void TButtonsNode::PressButton(int position, TSetupNode* box) {
    // A position names one bit of the box's configuration bytes; anything else is no button
    // and must not teach the configuration one.
    if (position < 0 || position > 7)
        return;
    TButtonNode* button = ButtonAt(position);
    if (!button) {
        // Teach the configuration a new button, which issues nothing until it is set up.
        if (!CanAdd())
            return;
        // The new button gets only its position; Load resets every other value to the built-in
        // default.
        auto* added = dynamic_cast<TButtonNode*>(AddNode());
        if (!added)
            return;
        TRegistry reg;
        if (added->OpenKey(reg)) {
            reg.WriteInteger(u"Position"_s, position);
            added->Load(reg);
        }
        // The box's configuration is resent now rather than when it is next due.
        if (box)
            Tree()->Ports().Devices().SendConfigurationNow(box);
        return;
    }
    // While the waiting room is closed, a press only brings up the camera view.
    if (!Tree()->Ports().Host().Opened()) {
        Tree()->Ports().Host().ShowCameraView();
        return;
    }
    if (button->Priority == TCandidate::NoKind) {
        if (box)
            Tree()->Ports().Audio().PlayAlert(box, IEngineAudio::AlertNothingButton, 0);
        return;
    }
    // A reserved button issues nothing when pressed.
    if (button->Priority == TCandidate::Reserved)
        return;
    TQueueNode* queue = ButtonQueue(button);
    if (!queue)
        return;
    if (!queue->Active) {
        Tree()->Ports().Audio().PlayAlert(queue, IEngineAudio::AlertQueueFull, 0);
        // With UnabledAction 1, the box prints the queue's refusal candidate instead of issuing a
        // new one.
        if (queue->UnabledAction == 1 && box && queue->RefusalCandidate) {
            Tree()->Ports().Devices().SetLastCandidate(box, queue->RefusalCandidate);
            Tree()->Ports().Tickets().RenderTicket(box, queue->RefusalCandidate, false);
        }
        return;
    }
    if (queue->WriteError != 0) {
        // Nobody gets a ticket that the queue's file would not keep.
        RefuseTicket(queue, box);
        return;
    }
    if (box)
        Tree()->Ports().Devices().BeepOk(box);
    // Only a candidate entered without a box carries the manual note.
    TCandidate* c =
        queue->NewCandidate(button->Number(), button->Priority, box ? QString() : ManualNote());
    if (box)
        Tree()->Ports().Devices().SetLastCandidate(box, c);
    queue->BroadcastQueue();
    if (Tree() && Tree()->CamerasNode)
        Tree()->Ports().Cameras().TakePhoto(c->PhotoId);
    if (!box)
        return;
    // The ticket goes out once the candidate is on disk; the calls and the displays go on
    // meanwhile. A candidate that could not be written goes again and the box refuses.
    const int number = c->Number;
    // A box of the tree may be deleted before the write lands; a stand-in outside the tree
    // (the demo panel's, a test's) is kept by its owner.
    const bool boxInTree = HasPrintBox(box);
    // Presses on this box are ignored until the callback below releases them.
    Tree()->Ports().Devices().HoldPresses(box, true);
    queue->WhenStored([this, queue, box, c, number, boxInTree](bool stored) {
        // A box that has left the tree is not touched again.
        if (boxInTree && !HasPrintBox(box))
            return;
        Tree()->Ports().Devices().HoldPresses(box, false);
        // Presses are released first, so a candidate removed or renumbered meanwhile still leaves
        // the box usable, with no ticket.
        if (!queue->Candidates.contains(c) || c->Number != number)
            return;
        // An unstored candidate is taken back out of the queue and the box shows the refusal.
        if (!stored) {
            queue->WithdrawCandidate(c);
            RefuseTicket(queue, box);
            return;
        }
        // A box that does not print tickets gets neither the print alert nor a ticket.
        if (Tree()->Ports().Devices().PrintsTickets(box)) {
            Tree()->Ports().Audio().PlayAlert(queue, IEngineAudio::AlertPrintTicket, number);
            Tree()->Ports().Tickets().RenderTicket(box, c, false);
        }
    });
}

void TButtonsNode::RefuseTicket(TQueueNode* queue, TSetupNode* box) {
    Tree()->Ports().Audio().PlayAlert(queue, IEngineAudio::AlertQueueFull, 0);
    if (box)
        Tree()->Ports().Tickets().RefuseTicket(box, queue->WriteWarning());
}

// Compares pointers against the print boxes' children; false when the tree or the container is
// missing.
bool TButtonsNode::HasPrintBox(const TSetupNode* box) const {
    const TSetupNode* boxes = Tree() ? Tree()->PrintBoxesNode : nullptr;
    if (!boxes)
        return false;
    return std::any_of(boxes->Children().begin(), boxes->Children().end(),
                       [box](const auto& child) { return child.get() == box; });
}

TButtonNode::TButtonNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Tlačítko s důvodem"_s;
    AddText = u"Tlačítko s důvodem"_s;
    TitleText = u"tlačítka s důvodem"_s;
    EditorClass = u"TSetupButton"_s;
    Editable = true;
    Kind = NumberedItem;
    // Pictures: active and switched off.
    ImageIndex = 0;
    InactiveImageIndex = 1;
}

void TButtonNode::Load(TRegistry& key) {
    // A value missing from the store means the built-in default, never what was loaded before.
    const TButtonNode defaults(nullptr, nullptr);
    Priority = defaults.Priority;
    QueueNumber = defaults.QueueNumber;
    Position = defaults.Position;
    MinTime = defaults.MinTime;
    MaxTime = defaults.MaxTime;
    SampleCount = defaults.SampleCount;
    SampleSum = defaults.SampleSum;
    SampleSquares = defaults.SampleSquares;
    // The stored value is cut to a byte; for example 257 becomes 1.
    Priority = quint8(key.ReadInteger(u"Priority"_s, Priority));
    QueueNumber = key.ReadInteger(u"Queue"_s, QueueNumber);
    Position = key.ReadInteger(u"Position"_s, Position);
    MinTime = key.ReadInteger(u"MinTime"_s, MinTime);
    MaxTime = key.ReadInteger(u"MaxTime"_s, MaxTime);
    SampleCount = key.ReadInteger(u"N"_s, SampleCount);
    SampleSum = key.ReadInteger(u"Sum"_s, SampleSum);
    SampleSquares = key.ReadInteger(u"Sum Square"_s, SampleSquares);
    // Any priority outside 1 to 3, such as 0 or 4, shows the button as switched off.
    SetActive(IsActivePriority(Priority));
    // Each load restarts the boxes' configuration so that their first byte follows the new values.
    Tree()->Ports().Devices().RestartConfiguration();
}
