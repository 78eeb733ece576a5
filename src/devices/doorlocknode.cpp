/*
 * Keeps the door locks on a print box's outputs. Each lock counts open holds: a call of one of its
 * queues adds one when InviteOpen is set, the call's end releases one, and the output locks again
 * when the count reaches zero. An operator opening adds a single hold, which Tick releases after a
 * wait. Sensor reports go through the locks container, and a change on an input that no lock
 * claims creates a new lock. Every lock or door state change updates the node's image and is
 * broadcast to the lock's queues.
 */
#include "devices/doorlocknode.h"

#include "devices/printboxnode.h"
#include "engine/engineports.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/userprompt.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// An operator opening closes the lock after 20 s, or 2 s after the door was opened.
constexpr int kAwaitTicks = 200;
// Opening the door moves AwaitStart back by this much, leaving 200 − 180 = 20 ticks before Tick
// releases the hold.
constexpr int kAfterDoorTicks = 180;

} // namespace

TDoorLockNode::TDoorLockNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Dveřní zámek"_s;
    AddText = u"Dveřní zámek"_s;
    TitleText = u"Dveřního zámku"_s;
    EditorClass = u"TSetupDoorLock"_s;
    Editable = true;
    Kind = NumberedItem;
    ImageIndex = 0;
    UnlockedImage = 1;
    DoorOpenImage = 2;
}

TPrintBoxNode* TDoorLockNode::PrintBox() const {
    return Parent ? dynamic_cast<TPrintBoxNode*>(Parent->Parent) : nullptr;
}

void TDoorLockNode::Load(TRegistry& key) {
    HWNumber = key.ReadInteger(u"HWNumber"_s, HWNumber);
    Queues = key.ReadInteger(u"Queues"_s, Queues);
    // Only the low byte of the stored sensor type is kept.
    Sensor = key.ReadInteger(u"Sensor"_s, Sensor) & 0xFF;
    ChangeState = key.ReadBool(u"ChangeState"_s, ChangeState);
    InviteOpen = key.ReadBool(u"InviteOpen"_s, InviteOpen);
    // A lock stored without a name (made by its contact before locks were named) shows the
    // name a new one gets.
    if (Caption.isEmpty() && !KeyName.isEmpty()) {
        Caption = AddText + u' ' + KeyName;
        NotifyChanged();
    }
    Tree()->SendToEngine("*pF");
}

void TDoorLockNode::SendOutput(bool lock) {
    if (TPrintBoxNode* box = PrintBox()) {
        // Three bytes: the output's number, a fixed 0xFF, then 1 to lock or 0 to unlock. Without a
        // print box nothing is sent.
        QByteArray data(3, '\0');
        data[0] = char(HWNumber & 0xFF);
        data[1] = char(0xFF);
        data[2] = lock ? 1 : 0;
        box->SendCommand(TCPUNode::bcOutput, data, false, false);
    }
}

void TDoorLockNode::DoorEvent(int event, int mask) {
    // Program end and reconnection act whatever the mask. Program end drops every hold and locks;
    // reconnection unlocks and leaves the holds as they are.
    if (event == ProgramEnd) {
        OpenHolds = 0;
        SendOutput(true);
        SetLockState(Locked);
        return;
    }
    if (event == Reconnected) {
        SendOutput(false);
        SetLockState(Unlocked);
        return;
    }
    if (OpenHolds < 0)
        OpenHolds = 0;
    // Events for queues the lock does not serve, and call starts while InviteOpen is off, change
    // nothing.
    if (!(mask & Queues) || (event == CallStarted && !InviteOpen))
        return;
    if (event == CallStarted || event == OperatorOpen) {
        // Only the first hold drives the output and plays the alert, and the alert plays only for
        // an operator opening.
        const bool wasClosed = OpenHolds == 0;
        if (wasClosed) {
            SendOutput(false);
            SetLockState(Unlocked);
            if (event == OperatorOpen)
                if (TSetupNode* queue = Tree()->QueueByMask(mask))
                    Tree()->Ports().Audio().PlayAlert(queue, IEngineAudio::AlertDoorLockOpen, 0);
        }
        // Every call start adds a hold. An operator opening adds one, and starts the wait, only
        // when the lock was closed, so a second opening while it is open changes nothing.
        if (event == CallStarted) {
            ++OpenHolds;
        } else if (wasClosed) {
            AwaitingDoor = true;
            AwaitStart = Ticks;
            ++OpenHolds;
        }
        return;
    }
    // For example, two call starts make 2 holds; the first end leaves 1 and the lock stays open;
    // the second end locks it.
    if (event == CallEnded && --OpenHolds <= 0) {
        OpenHolds = 0;
        SendOutput(true);
        SetLockState(Locked);
    }
}

void TDoorLockNode::ShowLockImage() {
    ShowImage(LockState == Unlocked ? UnlockedImage : ImageIndex);
}

void TDoorLockNode::BroadcastDoorStates() {
    if (TQueuesNode* queues = Tree()->QueuesNode)
        queues->Broadcast(Queues, TQueuesNode::QueueState);
}

void TDoorLockNode::SetLockState(int state) {
    if (state == LockState)
        return;
    LockState = state;
    // While the door is open, the image keeps showing the open door; the lock image returns when
    // the door closes.
    if (DoorState == DoorClosed)
        ShowLockImage();
    BroadcastDoorStates();
}

void TDoorLockNode::SetDoorState(int state) {
    if (state == DoorState)
        return;
    DoorState = state;
    if (state == DoorOpen) {
        ShowImage(DoorOpenImage);
        // While an operator opening waits for the door, the open door shortens the wait.
        // Otherwise, with ChangeState set and at most one hold, the queues are told someone
        // entered.
        if (AwaitingDoor) {
            AwaitStart = Ticks - kAfterDoorTicks;
        } else if (ChangeState && OpenHolds <= 1) {
            if (TQueuesNode* queues = Tree()->QueuesNode)
                queues->DoorEntered(Queues);
        }
    } else {
        ShowLockImage();
    }
    BroadcastDoorStates();
}

void TDoorLockNode::Tick() {
    TSetupNode::Tick();
    // The operator opening's hold is released as a call end with the lock's own queues, so it
    // passes the mask check whenever the lock serves a queue.
    if (AwaitingDoor && Ticks - AwaitStart >= kAwaitTicks) {
        AwaitingDoor = false;
        DoorEvent(CallEnded, Queues);
    }
}

QString TDoorLockNode::StateText() const {
    if (Queues == 0)
        return u"nenastaven"_s;
    QString text = LockState == Unlocked ? u"odemčeno"_s : u"zamčeno"_s;
    if (Sensor != NoSensor)
        text += DoorState == DoorOpen ? u", dveře otevřené"_s : u", dveře zavřené"_s;
    return text;
}

bool TDoorLockNode::HandleSensor(int input, int value) {
    if (input != HWNumber)
        return false;
    // The door is open when a nonzero value and a normally-open sensor disagree. Normally closed:
    // 1 means open. Normally open: 0 means open. Without a sensor, the input is still claimed.
    if (Sensor != NoSensor)
        SetDoorState((value != 0) != (Sensor == NormallyOpen) ? DoorOpen : DoorClosed);
    return true;
}

// ---------------------------------------------------------------------------------------------

TDoorLocksNode::TDoorLocksNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Dveřní zámky"_s;
    AddText = u"Dveřní zámek"_s;
    TitleText = u"dveřních zámků"_s;
    KeyName = u"Door Locks"_s;
    EditorClass = u"TSetupDoorLocks"_s;
    Kind = Container;
    MaxChildren = 2;
    ChildClass = ClassOf<TDoorLockNode>();
}

QList<TDoorLockNode*> TDoorLocksNode::Locks() const {
    QList<TDoorLockNode*> locks;
    for (const auto& child : Children())
        if (auto* lock = dynamic_cast<TDoorLockNode*>(child.get()))
            locks.append(lock);
    return locks;
}

bool TDoorLocksNode::SensorReport(int input, int value) {
    // An input claimed by a lock makes no new lock, so this returns false.
    for (TDoorLockNode* lock : Locks())
        if (lock->HandleSensor(input, value))
            return false;
    // Only inputs 0 and 1 can make a lock. The first value of each is remembered, and only a
    // later, different value makes one.
    if (input < 0 || input > 1)
        return false;
    int& remembered = SensorValues[size_t(input)];
    if (remembered < 0) {
        remembered = value;
        return false;
    }
    if (value == remembered || !CanAdd())
        return false;
    const QString key = NextChildKey();
    auto* lock = dynamic_cast<TDoorLockNode*>(AddChildWithValues(key, [&](TRegistry& reg) {
        reg.WriteString(u"Name"_s, AddText + u' ' + key);
        reg.WriteInteger(u"HWNumber"_s, input);
        // Sensor = value + 1: the value that made the lock gives normally closed for 0 and
        // normally open for 1, so HandleSensor reads that same value as a closed door.
        reg.WriteInteger(u"Sensor"_s, value + 1);
    }));
    if (lock) {
        lock->HandleSensor(input, value);
        TellNewLock(*lock);
    }
    // Both remembered values are forgotten, so the other input must again report twice before it
    // can make a lock.
    SensorValues = {-1, -1};
    return lock != nullptr;
}

void TDoorLocksNode::TellNewLock(const TDoorLockNode& lock) const {
    const QString box = Parent ? Parent->Caption : QString();
    const QString text =
        u"Na vstupu %1 skříňky „%2“ se ozval dveřní kontakt, a tak přibyl „%4“. Zatím "
        u"neotevírá dveře žádné frontě: v okně Nastavení vyberte %2 › %3 › %4, zaškrtněte "
        u"fronty, jejichž vyzvaným pacientům má otevírat, a stiskněte „Ulož“."_s.arg(
            QString::number(lock.HWNumber), box, Caption, lock.Caption);
    // Told after the report that made the lock has been handled; the user's answer holds up
    // nothing of the bus.
    QTimer::singleShot(0, Tree(), [tree = Tree(), text] { tree->Ports().Prompt().Inform(text); });
}

// 0 and 0 when no lock serves the mask. Since Unlocked and DoorOpen are the higher values, any one
// unlocked lock or open door decides the result.
void TDoorLocksNode::DoorStates(int mask, int& lockState, int& doorState) const {
    lockState = 0;
    doorState = 0;
    for (TDoorLockNode* lock : Locks()) {
        if (!(lock->Queues & mask))
            continue;
        lockState = std::max(lockState, lock->LockState);
        doorState = std::max(doorState, lock->DoorState);
    }
}
