#pragma once

#include "bus/serialport.h"
#include "bus/vantrelthread.h"
#include "devices/linknode.h"
#include "engine/stationmessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TCandidate;
class TDisplaysNode;
class TPrintBoxesNode;
class TQueueNode;
class TDisplayNode;
class TDoorLocksNode;

namespace lobrana::devices {
struct TVantrelPacket;
}

// "Tisková skříňka": a ticket dispenser on its own serial port. It owns the bus master of that
// port, turns bus events into node states, decodes the controller's messages (keys, printer and
// paper reports, door sensors, announcements, texts), sends tickets and beeps, recovers from
// printer errors on its tick and reports its printer and paper state ("*pP").
//
// The port is "ComDevice" (a device path) when that text is set, else "ComPort" n (/dev/ttyS
// n-1). A port that cannot be opened or vanishes leaves the box in state 0; while its path is
// missing or unusable the tick tries again every few seconds.
class TPrintBoxNode : public TCPUNode {
public:
    // The printer and paper states, as the operators receive them.
    using enum StationMessage::TPrinterState;
    using enum StationMessage::TPaperState;
    // Ticks between attempts to open a configured port that is not open.
    static constexpr int ReopenTicks = 30;
    // Ticks a print job may wait for its end ("E") before it is given up.
    static constexpr int JobTimeoutTicks = 200;

    TPrintBoxNode(TSetupTree* tree, TSetupNode* parent);
    ~TPrintBoxNode() override;
    QString ClassName() const override { return QStringLiteral("TPrintBoxNode"); }
    void Load(TRegistry& key) override;
    void Tick() override;
    void SetConnectState(int state) override;

    void SendConfiguration() override;
    void AttachDevice() override;
    void DetachDevice() override;
    lobrana::devices::TVantrelThread* BusMaster() const override;

    void ClosePort();
    void SendStopSetup();
    void BeepOk();
    void BeepError();
    void SendTicket(int length, int lines, int printerState, const QByteArray& data);
    void SendCut();
    // A ticket for this box could not be coded: the operators see why; a test ticket that
    // never went leaves the printer ready rather than waiting for its end.
    void TicketRefused(const QString& error);
    void UpdatePrinterState(int state);
    void UpdatePaperState(int state);
    void SetAlertState(int state);
    void BroadcastState();
    // The printer state the operators see: 7 while the box is lost, else PrinterState.
    int ReportedPrinterState() const { return Lost ? int(PrinterBoxLost) : PrinterState; }
    // Gives up the running print job (its end will not come): queued job packets are dropped,
    // a ticket not yet printed leaves its candidate without one, and the printer is ready.
    void AbandonPrintJob();
    // A candidate is being freed: the box lets go of it.
    void ForgetCandidate(const TCandidate* candidate);

    // The bus master's three events, in the main thread.
    void BusTimeout(lobrana::devices::TVantrelDevice* device);
    void BusReply(lobrana::devices::TVantrelDevice* device, const QByteArray& data, char command);
    void BusMessage(const lobrana::devices::TVantrelPacket& message, std::uint8_t& replyData,
                    char& replyCommand);
    void PrintBoxMessage(char letter, const QByteArray& data, char& replyCommand);

    // The port name of a key: "ComDevice" when set, else "COM" n for a "ComPort" above 0, else
    // empty (no port).
    static QString PortNameOf(TRegistry& key);
    // The speed of a "ComSpeed" value: the band named "br" + value, else 57600.
    static lobrana::devices::TcmBaudrate SpeedOf(TRegistry& key);
    // The position of the only set bit, -1 for none or several.
    static int BitIndex(int bits);
    static int PaperStateOf(int level);
    static QString StuckKeyText();

    TDisplaysNode* Displays = nullptr;
    TDoorLocksNode* DoorLocks = nullptr;

    QString PortName; // the configured port, empty for none
    int PortNumber = -1;
    std::unique_ptr<lobrana::devices::TVantrelThread> BusThread;
    lobrana::devices::TcmBaudrate Speed = lobrana::devices::TcmBaudrate::br57600;
    int AlertState = 0;
    int PrinterState = PrinterUnavailable;
    int PaperState = PaperEnough;
    qint64 ReadySince = 0;
    qint64 ErrorSince = 0;
    bool Printing = false;
    int LastKeys = 0;
    TCandidate* LastCandidate = nullptr;
    // The running print job: its candidate (none for a refusal or a job already cut), whether
    // it is an ordinary ticket (state 1) rather than a test ticket, and the tick it started or
    // was cut at.
    TCandidate* JobCandidate = nullptr;
    bool JobIsTicket = false;
    qint64 JobSince = 0;
    // A press made LastCandidate and its ticket has not gone yet: a refusal now leaves that
    // candidate without one.
    bool TicketDue = false;
    // A press waits for its candidate's write; presses are ignored meanwhile, for at most
    // JobTimeoutTicks so that a disk that never answers does not silence the box for good.
    bool PressesHeld = false;
    qint64 HeldSince = 0;
    // The configured port closed or the box stopped answering; cleared when it answers.
    bool Lost = false;
    bool PrintTicket = true;
    bool BlinkOnStop = true;
    // Messages too short for the bytes they must carry; ignored.
    int MalformedCount = 0;

    // The displays and door locks, and the audio output when the device subsystem has its
    // class (run by Create after the box is attached).
    void CreateFixedChildren() override;

private:
    void OpenPort();
    void SetLost(bool lost);
    TPrintBoxesNode* Boxes() const;
    bool AlertInForce() const { return AlertState >= 3 && AlertState <= 6; }
    int LastOpenAttempt = 0;
};

// "Tiskové skříňky": the container of the print boxes (at most eight) and the operations over
// all of them.
class TPrintBoxesNode : public TSetupNode, public IEquipmentGroup {
public:
    TPrintBoxesNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TPrintBoxesNode"); }

    // The first-run step: a print box "Tisková skříňka" when there is none, with its display
    // "Displej" (hardware number 1) and the rows "Velká čísla" and "Malá čísla".
    static void RegisterDefaults(TSetupTree& tree);

    QList<TPrintBoxNode*> PrintBoxes() const;
    void ForEachDisplay(const std::function<void(TDisplayNode*)>& visit) const;
    void RefreshDigits();
    void StartConfiguration();
    void BroadcastStates();
    void ClearNumber(int number);
    void DoorEvent(int event, int mask);
    int LockState(int mask) const;
    int DoorState(int mask) const;
    // 0: BeepOk, 1: BeepError, on every box.
    void Beep(int kind);
    TPrintBoxNode* FirstPrintBox(const QString& caption);
    // 2 when every print box and every display is connected, else 1.
    int AllDevicesConnected() const override;
    // Once in the program's life: locks every door, stops every display and every box; with
    // wait, runs the event loop 1.5 s so the bus masters can send.
    void ShutdownDevices(bool wait);
    void ForgetCandidate(const TCandidate* candidate);

    // Candidates whose ticket was not printed (refused, given up, or no port to send it to):
    // the operators mark their rows until a ticket for them is printed. Kept in memory; a
    // candidate lives at most for the day.
    void TicketMissing(TCandidate* candidate);
    void TicketPrinted(TCandidate* candidate);
    bool HasNoTicket(const TCandidate* candidate) const { return NoTicket.contains(candidate); }
    // "*pU" of one queue, and of every queue (the full state).
    QByteArray NoTicketMessage(const TQueueNode* queue) const;
    void SendNoTicketMarks();

    bool ShutdownDone = false;

private:
    // The highest lock and door states of the queues' doors over every box.
    struct TDoorStates {
        int Lock = 0;
        int Door = 0;
    };
    TDoorStates HighestDoorStates(int mask) const;
    QSet<const TCandidate*> NoTicket;
};
