/*
 * A print box node owns the bus thread on its serial port, its display and door lock children, and
 * the printer and paper state it reports. TPrintBoxesNode holds the boxes, fans calls out to all
 * of them and keeps the set of candidates that got no ticket. Load opens the port, and the bus
 * callbacks feed BusTimeout, BusReply and BusMessage; address 0 is the box itself, and other
 * addresses are displays announcing themselves. A ticket goes through SendTicket and ends with an
 * "E" report answered by SendCut, while refusals, a closed port and timeouts go through
 * AbandonPrintJob. Tick reopens a lost port, times out jobs and, during a printer alert, probes
 * the printer or prints a test ticket once it is ready again.
 */
#include "devices/printboxnode.h"

#include "codec/cp1250.h"
#include "devices/deviceports.h"
#include "devices/deviceviews.h"
#include "devices/displaynode.h"
#include "devices/doorlocknode.h"
#include "engine/buttonsnode.h"
#include "engine/candidate.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace lobrana::devices;

namespace {

// Each value becomes one byte, so callers mask wider numbers into 0 to 255 first, as SendTicket
// does with its lengths.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray data;
    for (int v : values)
        data.append(char(v));
    return data;
}

} // namespace

TPrintBoxNode::TPrintBoxNode(TSetupTree* tree, TSetupNode* parent) : TCPUNode(tree, parent) {
    Caption = u"Tisková skříňka"_s;
    AddText = u"Tiskovou skříňku"_s;
    TitleText = u"tiskové skříňky"_s;
    // This class name selects the TSetupPrintBox page as the editor.
    EditorClass = u"TSetupPrintBox"_s;
    Editable = true;
    Kind = NumberedItem;
    ImageIndex = 0;
    ConnectedImage = 1;
}

TPrintBoxNode::~TPrintBoxNode() {
    // The children go after this body: they must not reach a bus master any more.
    Displays = nullptr;
    DoorLocks = nullptr;
    BusThread.reset();
    // The qualified call drops only the box's own device; Displays is already null, so no display
    // is walked.
    TCPUNode::DetachDevice();
}

void TPrintBoxNode::CreateFixedChildren() {
    // The displays and door locks come first; an audio output child is added only when the device
    // ports provide a factory for it.
    Displays = AddFixedChild<TDisplaysNode>();
    DoorLocks = AddFixedChild<TDoorLocksNode>();
    if (const TDevicePorts* ports = TDevicePorts::Of(Tree());
        ports && ports->PrintBoxAudioOutputClass)
        ports->PrintBoxAudioOutputClass(Tree(), this);
    // Ready, paper undetermined; the operators learn it with the full state.
    PrinterState = PrinterReady;
    PaperState = PaperUnknown;
}

// "ComDevice" wins when it is set. Otherwise a stored ComPort of 3 gives "COM3", and 0, a negative
// value or a missing value gives an empty name, which means no port.
QString TPrintBoxNode::PortNameOf(TRegistry& key) {
    const QString device = key.ReadString(u"ComDevice"_s).trimmed();
    if (!device.isEmpty())
        return device;
    const int number = key.ReadInteger(u"ComPort"_s, -1);
    return number > 0 ? u"COM"_s + QString::number(number) : QString();
}

TcmBaudrate TPrintBoxNode::SpeedOf(TRegistry& key) {
    if (key.ValueExists(u"ComSpeed"_s)) {
        // A stored 19200 is matched as "br19200" against every rate name; no match, or no value at
        // all, falls back to 57600.
        const QString name = u"br"_s + QString::number(key.ReadInteger(u"ComSpeed"_s));
        for (int i = 0; i < kBaudRateCount; ++i)
            if (BaudRateName(TcmBaudrate(i)) == name)
                return TcmBaudrate(i);
    }
    return TcmBaudrate::br57600;
}

void TPrintBoxNode::Load(TRegistry& key) {
    Speed = SpeedOf(key);
    const QString port = PortNameOf(key);
    PrintTicket = key.ReadBool(u"PrintTicket"_s, true);
    BlinkOnStop = key.ReadBool(u"BlinkOnStop"_s, true);
    // The port is reopened when its name changed, or when it is named but not open. Clearing the
    // name closes the old port (marking the box lost) and then OpenPort marks it not lost again.
    if (port != PortName || (!BusThread && !port.isEmpty())) {
        ClosePort();
        PortName = port;
        OpenPort();
    }
    // A changed speed is applied to the open bus without reopening it.
    if (BusThread && BusThread->GetBaudRate() != Speed)
        BusThread->SetBaudRate(Speed);
}

void TPrintBoxNode::OpenPort() {
    // The attempt is stamped first, so Tick's retry counts ReopenTicks from here even after a
    // failure.
    LastOpenAttempt = Ticks;
    if (PortName.isEmpty()) {
        SetLost(false); // a box without a port is not set up rather than lost
        return;
    }
    try {
        const TDevicePorts* ports = TDevicePorts::Of(Tree());
        auto bus = ports && ports->BusOptions
                       ? std::make_unique<TVantrelThread>(PortName, *ports->BusOptions)
                       : std::make_unique<TVantrelThread>(PortName);
        // The port runs at 8 data bits, one stop bit and no parity at the configured speed.
        bus->LogEnabled = false;
        bus->SetBaudRate(Speed);
        bus->SetByteSize(ByteSize8);
        bus->SetStopBits(StopBitsOne);
        bus->SetParity(ParityNone);
        // The callbacks only route bus events to BusTimeout, BusMessage and BusReply on this node.
        bus->SetOnTimeout([this](TVantrelThread*, TVantrelDevice* device, const TVantrelPacket&) {
            BusTimeout(device);
        });
        bus->SetOnMessage(
            [this](TVantrelThread*, const TVantrelPacket& message, std::uint8_t& replyData,
                   char& replyCommand) { BusMessage(message, replyData, replyCommand); });
        bus->SetOnReply([this](TVantrelThread*, TVantrelDevice* device, const QByteArray& data,
                               char command,
                               const TVantrelPacket&) { BusReply(device, data, command); });
        // A pulled USB adapter: state 0 until the tick finds the path again.
        bus->SetOnPortLost([this](TVantrelThread*, const QString&) {
            ClosePort();
            SetErrorText(PortLostText());
        });
        // The bus is kept only once every setting succeeded; an EComError closes the port and
        // shows the port name with the system error.
        BusThread = std::move(bus);
        SetErrorText({});
        // This comes after BusThread is set because TCPUNode::AttachDevice needs BusMaster.
        AttachDevice();
    } catch (const EComError& e) {
        ClosePort();
        SetErrorText(PortOpenErrorText(PortName, e.SystemError()));
    }
}

TVantrelThread* TPrintBoxNode::BusMaster() const {
    return BusThread.get();
}

void TPrintBoxNode::AttachDevice() {
    TCPUNode::AttachDevice();
    // The poll is cyclic and replaces any earlier one. Then each display attaches and sends its
    // digits again.
    SendCommand(bcPoll, {}, true, true);
    if (!Displays)
        return;
    for (TDisplayNode* display : Displays->Displays()) {
        display->AttachDevice();
        display->RefreshDigits();
    }
}

void TPrintBoxNode::DetachDevice() {
    TCPUNode::DetachDevice();
    if (Displays)
        for (TDisplayNode* display : Displays->Displays())
            display->DetachDevice();
}

void TPrintBoxNode::ClosePort() {
    // A job on a port that closed never ends.
    if (Printing || PrinterState == PrinterPrinting || PrinterState == PrinterTestTicket)
        AbandonPrintJob();
    // The bus goes first, then the devices, then the state. The box is marked lost only when a
    // port is named.
    BusThread.reset();
    DetachDevice();
    SetConnectState(PortClosed);
    if (!PortName.isEmpty())
        SetLost(true);
}

void TPrintBoxNode::SetLost(bool lost) {
    // Only a real change is broadcast to stations, views and ports.
    if (lost == Lost)
        return;
    Lost = lost;
    BroadcastState();
    emit TDeviceViews::Instance().PrinterChanged(this);
    Tree()->Ports().PrinterStateChanged(this);
}

TPrintBoxesNode* TPrintBoxNode::Boxes() const {
    return Tree() ? dynamic_cast<TPrintBoxesNode*>(Tree()->PrintBoxesNode) : nullptr;
}

void TPrintBoxNode::SetConnectState(int state) {
    // On return to Connected, every unlocked lock is told about the reconnection before the state
    // changes.
    if (ConnectState < Connected && state == Connected && DoorLocks)
        for (TDoorLockNode* lock : DoorLocks->Locks())
            if (lock->LockState == TDoorLockNode::Unlocked)
                lock->DoorEvent(TDoorLockNode::Reconnected, 0);
    // This is taken before the base call overwrites ConnectState.
    const bool changed = state != ConnectState;
    // A box that comes back during a printer fault is probed again soon: the answer to the
    // probe sent before it went may never come.
    if (ConnectState < Connected && state == Connected && AlertInForce())
        ErrorSince = Ticks;
    TCPUNode::SetConnectState(state);
    if (state == Connected)
        SetLost(false);
    if (changed) // the printer becomes reachable or is lost with its box
        Tree()->Ports().PrinterStateChanged(this);
}

void TPrintBoxNode::SendConfiguration() {
    // With no buttons node, every button is marked inactive (0xFF). SendStopSetup sends the same
    // bytes with 0xFF first.
    const quint8 inactive = Tree()->ButtonsNode ? Tree()->ButtonsNode->InactiveMask() : 0xFF;
    SendCommand(bcSetup, Bytes({inactive, 1, 1, 6, 0, 3, 2, 1, 0, 3}), false, true);
}

void TPrintBoxNode::SendStopSetup() {
    SendCommand(bcSetup, Bytes({0xFF, 1, 1, 6, 0, 3, 2, 1, 0, 3}), false, true);
}

void TPrintBoxNode::BeepOk() {
    SendCommand(bcBeep, Bytes({1, 6, 0}), false, false);
    // Views learn of every beep, true for OK and false for error, even when no device took the
    // command.
    emit TDeviceViews::Instance().Beeped(this, true);
}

void TPrintBoxNode::BeepError() {
    SendCommand(bcBeep, Bytes({0x0A, 1, 1}), false, false);
    emit TDeviceViews::Instance().Beeped(this, false);
}

void TPrintBoxNode::SendTicket(int length, int lines, int printerState, const QByteArray& data) {
    // The new state is applied first, so whether this is a job is judged on it.
    UpdatePrinterState(printerState);
    // Only a ticket or a test ticket starts a job; the empty job that probes a printer in
    // error leaves the interrupted job's flag alone, so that its end is still cut.
    const bool job = PrinterState == PrinterPrinting || PrinterState == PrinterTestTicket;
    TicketDue = false;
    if (job) {
        Printing = true;
        // The job keeps the candidate of this ticket, so later candidates do not change whose
        // ticket it was.
        JobCandidate = LastCandidate;
        JobIsTicket = PrinterState == PrinterPrinting;
        JobSince = Ticks;
    }
    if (ConnectState == PortClosed) { // nothing will print
        if (job)
            AbandonPrintJob();
        return;
    }
    // Length and lines are sent high byte first: a length of 300 gives 0x01, 0x2C.
    SendCommand(bcPrintHeader,
                Bytes({(length >> 8) & 0xFF, length & 0xFF, (lines >> 8) & 0xFF, lines & 0xFF}),
                false, false);
    SendCommand(bcTicketData, data, false, false);
}

void TPrintBoxNode::SendCut() {
    // Clearing Printing means the next "E" is taken as a ready report, not as the end of a job.
    Printing = false;
    JobSince = Ticks; // the printer reports ready with the next "E"
    SendCommand(bcCut, Bytes({0x00, 0x64}), false, false);
}

void TPrintBoxNode::TicketRefused(const QString& error) {
    SetErrorText(error);
    // A test ticket that never started returns the printer to ready. Otherwise a ticket still due
    // reports its candidate as missing one.
    if (PrinterState == PrinterTestTicket && !Printing)
        UpdatePrinterState(PrinterReady);
    else if (TicketDue)
        if (TPrintBoxesNode* boxes = Boxes())
            boxes->TicketMissing(LastCandidate);
    TicketDue = false;
}

void TPrintBoxNode::AbandonPrintJob() {
    if (Device) {
        // The queued header and data are removed so the abandoned ticket does not print later.
        Device->Queue.RemoveCommand(CommandLetter(bcPrintHeader));
        Device->Queue.RemoveCommand(CommandLetter(bcTicketData));
    }
    // Only a real ticket with a known candidate is reported missing, never a test ticket.
    if (Printing && JobIsTicket && JobCandidate)
        if (TPrintBoxesNode* boxes = Boxes())
            boxes->TicketMissing(JobCandidate);
    Printing = false;
    JobCandidate = nullptr;
    if (PrinterState == PrinterPrinting || PrinterState == PrinterTestTicket)
        UpdatePrinterState(PrinterReady);
}

void TPrintBoxNode::UpdatePrinterState(int state) {
    if (state == PrinterState)
        return;
    PrinterState = state;
    // State changes affect the alert only while connected. Falling below the test ticket during an
    // alert restarts the ready clock, and states from PrinterUnavailable up stamp ErrorSince and
    // become the alert.
    if (ConnectState == Connected) {
        if (state < PrinterTestTicket && AlertInForce())
            ReadySince = Ticks;
        if (state >= PrinterUnavailable) {
            ErrorSince = Ticks;
            SetAlertState(state);
        }
    }
    BroadcastState();
    emit TDeviceViews::Instance().PrinterChanged(this);
    Tree()->Ports().PrinterStateChanged(this);
}

void TPrintBoxNode::UpdatePaperState(int state) {
    if (state == PaperState)
        return;
    PaperState = state;
    // Running out of paper while connected raises the PrinterUnavailable alert.
    if (ConnectState == Connected && state == PaperOut)
        SetAlertState(PrinterUnavailable);
    BroadcastState();
    emit TDeviceViews::Instance().PrinterChanged(this);
}

void TPrintBoxNode::SetAlertState(int state) {
    if (state == AlertState)
        return;
    AlertState = state;
    static constexpr int alerts[] = {IEngineAudio::AlertPaperOut, IEngineAudio::AlertOverHeat,
                                     IEngineAudio::AlertCutLock, IEngineAudio::AlertHeadUp};
    // Only states 3 to 6 sound, in table order: state 4 plays AlertOverHeat. Setting the same
    // state again, or 0, stays silent.
    if (state >= 3 && state <= 6)
        Tree()->Ports().Audio().PlayAlert(this, alerts[state - 3], 0);
}

void TPrintBoxNode::BroadcastState() {
    // The printer and paper states are cut to one byte each.
    Tree()->Distribute(StationMessage::PrintBoxState(
        Number(), Caption, quint8(ReportedPrinterState()), quint8(PaperState)));
}

void TPrintBoxNode::ForgetCandidate(const TCandidate* candidate) {
    // Forgetting the last candidate also cancels a ticket still due for it.
    if (LastCandidate == candidate) {
        LastCandidate = nullptr;
        TicketDue = false;
    }
    if (JobCandidate == candidate)
        JobCandidate = nullptr;
}

int TPrintBoxNode::BitIndex(int bits) {
    // Only the low 8 bits count. Exactly one set bit gives its index (0x08 gives 3); 0 or several
    // bits (0x0A) give -1, because bits & (bits - 1) clears only the lowest bit.
    bits &= 0xFF;
    if (bits == 0 || (bits & (bits - 1)) != 0)
        return -1;
    int index = 0;
    while (!(bits & (1 << index)))
        ++index;
    return index;
}

int TPrintBoxNode::PaperStateOf(int level) {
    switch (level) {
    case 0:
        return PaperEnough;
    case 1:
        return PaperLow;
    case 2:
        return PaperOut;
    default:
        return PaperUnknown;
    }
}

QString TPrintBoxNode::StuckKeyText() {
    return u"Asi je zaskočené tlačítko"_s;
}

void TPrintBoxNode::BusTimeout(TVantrelDevice* device) {
    // A timeout on any device of this bus marks its owner not connected; only the box's own device
    // also marks the box lost.
    if (auto* owner = static_cast<TCPUNode*>(device->Owner)) {
        owner->SetConnectState(NotConnected);
        if (owner == this)
            SetLost(true);
    }
}

void TPrintBoxNode::BusReply(TVantrelDevice* device, const QByteArray& data, char command) {
    // An accepted reply counts as a sent packet and proves the owner is connected.
    if (command == kReplyAccepted) {
        if (auto* owner = static_cast<TCPUNode*>(device->Owner)) {
            owner->SetSentCount(owner->SentCount + 1);
            owner->SetConnectState(Connected);
        }
        return;
    }
    if (command != kReplyRefused || data.isEmpty())
        return;
    const int code = quint8(data[0]);
    // Only refusals carrying a code from 0x10 to 0x14 change state; anything else is ignored.
    if (code < 0x10 || code > 0x14)
        return;
    // During an alert, a refusal restarts the probe clock.
    if (AlertInForce())
        ErrorSince = Ticks;
    // The printer refused the running ticket: its candidate has none. The job itself stays,
    // so that the printer's end report after the recovery is answered with the cut.
    if (Printing && JobCandidate) {
        if (JobIsTicket && PrinterState == PrinterPrinting)
            if (TPrintBoxesNode* boxes = Boxes())
                boxes->TicketMissing(JobCandidate);
        JobCandidate = nullptr;
    }
    switch (code) {
    case 0x10:
        UpdatePrinterState(PrinterUnavailable);
        break;
    case 0x11:
        UpdatePrinterState(PrinterOverheated);
        break;
    case 0x12:
        UpdatePrinterState(PrinterCutterJammed);
        break;
    case 0x13:
        UpdatePaperState(PaperOut);
        UpdatePrinterState(PrinterUnavailable);
        break;
    default:
        UpdatePrinterState(PrinterHeadUp);
        break;
    }
}

void TPrintBoxNode::BusMessage(const TVantrelPacket& message, std::uint8_t&, char& replyCommand) {
    // Every message is refused unless it passes the checks below.
    replyCommand = kReplyRefused;
    if (message.Address == 0) {
        PrintBoxMessage(message.Command, message.Data, replyCommand);
        return;
    }
    if (message.Command != 'R' || !Displays)
        return;
    // A display announcement needs 36 bytes; byte 35 goes to RegisterDisplay as it is.
    if (message.Data.size() < 36) {
        ++MalformedCount;
        return;
    }
    Displays->RegisterDisplay(message.Address, VersionString(message.Data),
                              quint8(message.Data[35]));
    replyCommand = kReplyAccepted;
}

void TPrintBoxNode::PrintBoxMessage(char letter, const QByteArray& data, char& replyCommand) {
    // Minimum lengths: "E" 3, "K" and "V" 1, "R" 39, "X" none. Unknown letters return refused and
    // are not counted.
    int needed = 0;
    switch (letter) {
    case 'E':
        needed = 3;
        break;
    case 'K':
    case 'V':
        needed = 1;
        break;
    case 'R':
        needed = 39;
        break;
    case 'X':
        break;
    default:
        return;
    }
    if (data.size() < needed) {
        ++MalformedCount;
        return;
    }
    // Any well-formed message from the box proves it is connected.
    SetConnectState(Connected);
    SetReceivedCount(ReceivedCount + 1);
    replyCommand = kReplyAccepted;
    switch (letter) {
    case 'E':
        UpdatePaperState(PaperStateOf(quint8(data[2])));
        // While printing, "E" ends the job: its candidate counts as printed and the cut follows.
        // Otherwise it is a ready report that resets the probe clock.
        if (Printing) {
            if (JobCandidate)
                if (TPrintBoxesNode* boxes = Boxes())
                    boxes->TicketPrinted(JobCandidate);
            JobCandidate = nullptr;
            SendCut();
        } else {
            UpdatePrinterState(PrinterReady);
            ErrorSince = Ticks;
        }
        break;
    case 'K': {
        if (AlertInForce()) {
            // During an alert, a key plays the paper-out sound while the printer is unusable, or
            // the testing sound once it is ready.
            if (PrinterState >= PrinterUnavailable)
                Tree()->Ports().Audio().PlayAlert(this, IEngineAudio::AlertPaperOut, 0);
            else if (PrinterState == PrinterReady)
                Tree()->Ports().Audio().PlayAlert(this, IEngineAudio::AlertPrinterTesting, 0);
        }
        // Keys are ignored unless the printer is ready with no alert, and for JobTimeoutTicks
        // after HeldSince while presses are held.
        if (PrinterState != PrinterReady || AlertInForce() ||
            (PressesHeld && Ticks - HeldSince <= JobTimeoutTicks))
            return;
        const int keys = quint8(data[0]);
        // Keys pressed now that were also pressed in the last message acted on.
        const int stuck = keys & LastKeys;
        // Every key message acted on is remembered, so a key still held from the press before
        // is named when another one joins it.
        LastKeys = keys;
        // A single key presses its button: 0x04 presses button 2.
        if (const int index = BitIndex(keys); index >= 0) {
            if (Tree()->ButtonsNode)
                Tree()->ButtonsNode->PressButton(index, this);
            return;
        }
        QString text = StuckKeyText();
        // Several keys after 0x02 leave 0x02 stuck, and the name of button 1 is appended. Without
        // a name, or with several stuck bits, the text gets " č:" and the number, e.g. " č:2".
        if (stuck) {
            const int index = BitIndex(stuck);
            const QString name = index >= 0 && Tree()->ButtonsNode
                                     ? Tree()->ButtonsNode->ButtonNameAt(index)
                                     : QString();
            text += name.isEmpty() ? u" č:"_s + QString::number(stuck) : u' ' + name;
        }
        SetErrorText(text);
        break;
    }
    case 'R':
        // Paper comes from byte 38. Announced keeps the version and sends the configuration at
        // once.
        UpdatePaperState(PaperStateOf(quint8(data[38])));
        Announced(VersionString(data));
        break;
    case 'V':
        // Bit 0 reports sensor 0. Bit 1 reaches sensor 1 only when that first report returns
        // false.
        if (DoorLocks && !DoorLocks->SensorReport(0, data[0] & 1))
            DoorLocks->SensorReport(1, (data[0] >> 1) & 1);
        break;
    case 'X': {
        // Shown after the reply has gone: the bus keeps polling while the text is on screen.
        const QString text = Cp1250::Decode(data);
        // Tree() is the context, so the message is dropped if the tree goes away before it runs.
        QTimer::singleShot(0, Tree(),
                           [tree = Tree(), text] { tree->Ports().Prompt().Inform(text); });
        break;
    }
    }
}

void TPrintBoxNode::Tick() {
    TCPUNode::Tick();
    emit TDeviceViews::Instance().PrintBoxTicked(this);
    // A closed, named port is retried every ReopenTicks, but only when its path exists; otherwise
    // the attempt is stamped again.
    if (!BusThread && !PortName.isEmpty() && Ticks - LastOpenAttempt >= ReopenTicks) {
        if (QFileInfo::exists(NormalizePortName(PortName)))
            OpenPort();
        else
            LastOpenAttempt = Ticks;
    }
    // A job whose end does not come (the box went silent meanwhile) must not hold the box.
    if ((PrinterState == PrinterPrinting || PrinterState == PrinterTestTicket) &&
        Ticks - JobSince > JobTimeoutTicks)
        AbandonPrintJob();
    // The rest runs only while connected with a printer alert in force.
    if (ConnectState != Connected || !AlertInForce())
        return;
    // Ready for over 100 ticks: a cutter jam gets a cut and drops to PrinterUnavailable without a
    // sound; otherwise a test ticket is printed for the last candidate and the alert cleared.
    if (PrinterState == PrinterReady && Ticks - ReadySince > 100) {
        if (AlertState == PrinterCutterJammed) {
            SendCommand(bcCut, Bytes({0, 0}), false, false);
            ReadySince = Ticks;
            AlertState = PrinterUnavailable;
            return;
        }
        UpdatePrinterState(PrinterTestTicket);
        SetAlertState(0);
        Tree()->Ports().Tickets().RenderTicket(this, LastCandidate, true);
    } else if (Ticks - ErrorSince > 20) {
        ErrorSince = Ticks + 20000;
        SendTicket(2, 0, PrinterState, Bytes({0x10, 0x03}));
    }
}

// ---------------------------------------------------------------------------------------------

TPrintBoxesNode::TPrintBoxesNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Tiskové skříňky"_s;
    AddText = u"Tiskovou skříňku"_s;
    KeyName = u"Print Boxes"_s;
    Kind = Container;
    // At most 8 boxes can be added.
    MaxChildren = 8;
    ChildClass = ClassOf<TPrintBoxNode>();
}

void TPrintBoxesNode::RegisterDefaults(TSetupTree& tree) {
    // Makes sure a first box exists, with display 1 showing the called number on row 0 and mode 1
    // ("1. připraví se") on row 1.
    tree.AddDefaultsStep(40, [](TSetupTree& t) {
        auto* boxes = dynamic_cast<TPrintBoxesNode*>(t.PrintBoxesNode);
        TPrintBoxNode* box = boxes ? boxes->FirstPrintBox(u"Tisková skříňka"_s) : nullptr;
        TDisplayNode* display =
            box && box->Displays ? box->Displays->FindOrAddDisplay(1, u"Displej"_s) : nullptr;
        // When no box can be found or added, the step does nothing.
        if (!display)
            return;
        display->FindOrAddRow(0, u"Velká čísla"_s, 6, true, TRowNode::ShowCalled);
        display->FindOrAddRow(1, u"Malá čísla"_s, 6, true, 1);
    });
}

QList<TPrintBoxNode*> TPrintBoxesNode::PrintBoxes() const {
    QList<TPrintBoxNode*> boxes;
    // Only children that are print boxes count.
    for (const auto& child : Children())
        if (auto* box = dynamic_cast<TPrintBoxNode*>(child.get()))
            boxes.append(box);
    return boxes;
}

void TPrintBoxesNode::ForEachDisplay(const std::function<void(TDisplayNode*)>& visit) const {
    for (TPrintBoxNode* box : PrintBoxes())
        if (box->Displays)
            for (TDisplayNode* display : box->Displays->Displays())
                visit(display);
}

void TPrintBoxesNode::RefreshDigits() {
    ForEachDisplay([](TDisplayNode* d) { d->RefreshDigits(); });
}

void TPrintBoxesNode::StartConfiguration() {
    for (TPrintBoxNode* box : PrintBoxes())
        box->StartConfiguration();
    // Views are told once every box has started.
    emit TDeviceViews::Instance().ConfigurationStarted();
}

void TPrintBoxesNode::BroadcastStates() {
    for (TPrintBoxNode* box : PrintBoxes())
        box->BroadcastState();
    // The no-ticket marks follow the box states.
    SendNoTicketMarks();
}

void TPrintBoxesNode::ClearNumber(int number) {
    ForEachDisplay([number](TDisplayNode* d) { d->ClearNumber(number); });
}

void TPrintBoxesNode::DoorEvent(int event, int mask) {
    for (TPrintBoxNode* box : PrintBoxes())
        if (box->DoorLocks)
            for (TDoorLockNode* lock : box->DoorLocks->Locks())
                lock->DoorEvent(event, mask);
}

TPrintBoxesNode::TDoorStates TPrintBoxesNode::HighestDoorStates(int mask) const {
    TDoorStates highest;
    // Each box gives its states for the mask; a box without locks counts as 0. The highest lock
    // and door values win separately.
    for (TPrintBoxNode* box : PrintBoxes()) {
        int lock = 0;
        int door = 0;
        if (box->DoorLocks)
            box->DoorLocks->DoorStates(mask, lock, door);
        highest.Lock = std::max(highest.Lock, lock);
        highest.Door = std::max(highest.Door, door);
    }
    return highest;
}

int TPrintBoxesNode::LockState(int mask) const {
    return HighestDoorStates(mask).Lock;
}

int TPrintBoxesNode::DoorState(int mask) const {
    return HighestDoorStates(mask).Door;
}

void TPrintBoxesNode::Beep(int kind) {
    for (TPrintBoxNode* box : PrintBoxes()) {
        // Kind 0 beeps OK; any other kind beeps an error.
        if (kind == 0)
            box->BeepOk();
        else
            box->BeepError();
    }
}

TPrintBoxNode* TPrintBoxesNode::FirstPrintBox(const QString& caption) {
    // An existing box is returned whatever its caption; the caption only names a new box. The
    // result is null when the container is full.
    if (const QList<TPrintBoxNode*> boxes = PrintBoxes(); !boxes.isEmpty())
        return boxes.first();
    if (!CanAdd())
        return nullptr;
    return dynamic_cast<TPrintBoxNode*>(AddChildWithValues(
        NextChildKey(), [&](TRegistry& reg) { reg.WriteString(u"Name"_s, caption); }));
}

int TPrintBoxesNode::AllDevicesConnected() const {
    // Any box or display that is not connected gives 1. Otherwise the result is 2, which includes
    // having no boxes.
    for (TPrintBoxNode* box : PrintBoxes()) {
        if (box->ConnectState != TLinkNode::Connected)
            return 1;
        if (box->Displays)
            for (TDisplayNode* display : box->Displays->Displays())
                if (display->ConnectState != TLinkNode::Connected)
                    return 1;
    }
    return 2;
}

void TPrintBoxesNode::ShutdownDevices(bool wait) {
    // Only the first call acts.
    if (ShutdownDone)
        return;
    ShutdownDone = true;
    // Locks hear of the program end first. Then each box's displays blink or go dark as
    // BlinkOnStop says, and the box gets the stop setup.
    DoorEvent(TDoorLockNode::ProgramEnd, 0);
    for (TPrintBoxNode* box : PrintBoxes()) {
        if (box->Displays)
            for (TDisplayNode* display : box->Displays->Displays()) {
                if (box->BlinkOnStop)
                    display->ShowStopped();
                else
                    display->ShowDark();
            }
        box->SendStopSetup();
    }
    if (!wait)
        return;
    // With wait set, the event loop keeps running for at least 1500 ms in 1 ms steps.
    for (int i = 0; i < 1500; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

void TPrintBoxesNode::ForgetCandidate(const TCandidate* candidate) {
    for (TPrintBoxNode* box : PrintBoxes())
        box->ForgetCandidate(candidate);
    // Its queue's list goes out without it; the operators let go of its mark with the list.
    NoTicket.remove(candidate);
}

void TPrintBoxesNode::TicketMissing(TCandidate* candidate) {
    // Only a candidate in its queue's list: the standing refusal candidate is nobody.
    if (!candidate || !candidate->Queue || !candidate->Queue->Candidates.contains(candidate) ||
        NoTicket.contains(candidate))
        return;
    // Each candidate is logged and marked once, and its queue's list goes out to the stations
    // again.
    NoTicket.insert(candidate);
    qWarning("Lobrana: no ticket was printed for candidate %d", candidate->Number);
    Tree()->Distribute(NoTicketMessage(candidate->Queue));
}

void TPrintBoxesNode::TicketPrinted(TCandidate* candidate) {
    // Only a candidate that was marked sends a new list.
    if (!NoTicket.remove(candidate) || !candidate->Queue)
        return;
    Tree()->Distribute(NoTicketMessage(candidate->Queue));
}

QByteArray TPrintBoxesNode::NoTicketMessage(const TQueueNode* queue) const {
    // The numbers follow the order of the queue's candidates.
    QList<int> numbers;
    for (const TCandidate* c : queue->Candidates)
        if (NoTicket.contains(c))
            numbers.append(c->Number);
    return StationMessage::NoTicketNumbers(queue->Mask(), numbers);
}

void TPrintBoxesNode::SendNoTicketMarks() {
    if (!Tree()->QueuesNode)
        return;
    QByteArray text;
    // One message per queue is joined into a single distribution; nothing is sent without queues.
    for (const TQueueNode* queue : Tree()->QueuesNode->Queues())
        text += NoTicketMessage(queue);
    if (!text.isEmpty())
        Tree()->Distribute(text);
}
