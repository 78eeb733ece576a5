/*
 * Gives the rest of the program one access point to the print boxes and their displays. A
 * TDevicePorts is created as a direct child of the setup tree and found again through Of. Each
 * call either looks up the tree's print-boxes node and forwards to it, or casts a given node to a
 * print box. When there is no print-boxes node, or a node is not a print box, calls do nothing, or
 * return 0 or an unavailable printer state.
 */
#include "devices/deviceports.h"

#include "devices/displaynode.h"
#include "devices/printboxnode.h"
#include "engine/setuptree.h"

TDevicePorts::TDevicePorts(TSetupTree* tree) : QObject(tree), Tree(tree) {}

TDevicePorts* TDevicePorts::Register(TSetupTree& tree) {
    tree.SetTopClass(TSetupTree::SlotPrintBoxes, TSetupNode::ClassOf<TPrintBoxesNode>());
    TPrintBoxesNode::RegisterDefaults(tree);
    // With the tree as QObject parent, the tree owns the ports object; the shutdown hook looks up
    // the boxes when it runs, not when it is installed.
    auto* ports = new TDevicePorts(&tree);
    tree.ShutdownDevices = [ports] {
        if (TPrintBoxesNode* boxes = ports->Boxes())
            boxes->ShutdownDevices(true);
    };
    return ports;
}

TDevicePorts* TDevicePorts::Of(const TSetupTree* tree) {
    // Searches only direct children, matching the parent given in the constructor.
    return tree ? tree->findChild<TDevicePorts*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TPrintBoxesNode* TDevicePorts::Boxes() const {
    // Null when the slot is empty or holds another class.
    return dynamic_cast<TPrintBoxesNode*>(Tree->PrintBoxesNode);
}

void TDevicePorts::SendStates() {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->BroadcastStates();
}

void TDevicePorts::BeepOk(TSetupNode* box) {
    if (auto* b = dynamic_cast<TPrintBoxNode*>(box))
        b->BeepOk();
}

bool TDevicePorts::PrintsTickets(TSetupNode* box) {
    auto* b = dynamic_cast<TPrintBoxNode*>(box);
    return b && b->PrintTicket;
}

void TDevicePorts::SetLastCandidate(TSetupNode* box, TCandidate* candidate) {
    if (auto* b = dynamic_cast<TPrintBoxNode*>(box)) {
        b->LastCandidate = candidate;
        // TicketDue follows PrintTicket, so a box that does not print tickets has it cleared.
        b->TicketDue = b->PrintTicket;
    }
}

void TDevicePorts::HoldPresses(TSetupNode* box, bool hold) {
    if (auto* b = dynamic_cast<TPrintBoxNode*>(box)) {
        b->PressesHeld = hold;
        // HeldSince takes the box's tick count on every call, whether holding or releasing.
        b->HeldSince = b->Ticks;
    }
}

void TDevicePorts::SendConfigurationNow(TSetupNode* box) {
    if (auto* b = dynamic_cast<TPrintBoxNode*>(box))
        b->SendConfigurationNow();
}

void TDevicePorts::ForEachRowNode(const std::function<void(TRowNode*)>& visit) const {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->ForEachDisplay([&](TDisplayNode* display) {
            for (TRowNode* row : display->Rows())
                visit(row);
        });
}

void TDevicePorts::ForEachRow(const std::function<void(int, int)>& visit) {
    ForEachRowNode([&](TRowNode* row) { visit(row->Show, row->Queues); });
}

int TDevicePorts::LockState(int mask) {
    TPrintBoxesNode* boxes = Boxes();
    return boxes ? boxes->LockState(mask) : 0;
}

int TDevicePorts::PrinterState(TSetupNode* box) {
    // A box that does not answer has no printer to speak of.
    auto* b = dynamic_cast<TPrintBoxNode*>(box);
    if (!b)
        return TPrintBoxNode::PrinterUnavailable;
    // Only a connected box reports its own printer state; otherwise Lost chooses between a lost
    // box and an unavailable printer.
    if (b->ConnectState == TLinkNode::Connected)
        return b->PrinterState;
    return b->Lost ? TPrintBoxNode::PrinterBoxLost : TPrintBoxNode::PrinterUnavailable;
}

int TDevicePorts::DoorState(int mask) {
    TPrintBoxesNode* boxes = Boxes();
    return boxes ? boxes->DoorState(mask) : 0;
}

void TDevicePorts::DoorEvent(int event, int mask) {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->DoorEvent(event, mask);
}

void TDevicePorts::ClearNumber(int number) {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->ClearNumber(number);
}

void TDevicePorts::RestartConfiguration() {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->StartConfiguration();
}

void TDevicePorts::RefreshDisplays() {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->RefreshDigits();
}

void TDevicePorts::CallStarted(int mask, int number) {
    ForEachRowNode([mask, number](TRowNode* row) {
        // Queues and mask are tested as bit sets: a row shows the number when they share any bit,
        // so mask 4 reaches every row whose Queues has bit 2 set.
        if (row->Queues & mask)
            row->ShowCalledNumber(number);
    });
}

void TDevicePorts::CandidateFreed(const TCandidate* candidate) {
    if (TPrintBoxesNode* boxes = Boxes())
        boxes->ForgetCandidate(candidate);
}
