#pragma once

#include "engine/userprompt.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <vector>

class TCandidate;
class TSetupNode;
struct TStateUpdate;
class TEnginePorts;

// What the commands, the ticket issue, the queues and the calling cycle need from the rest of the
// program: the main window, the print boxes with their displays and door locks, the cameras, the
// ticket printing, the announcements, the computer link and the user prompt. The engine declares
// these seams; the other subsystems implement them and the program's root hands them to the tree
// as one TEnginePorts. A port that was not given goes nowhere (the waiting room is open, there
// is no print box and no camera, every question is declined). Print boxes are passed as their
// setup nodes.

// The main window's part.
class IEngineHost {
public:
    virtual ~IEngineHost() = default;
    // The waiting room is open for the day.
    virtual bool Opened() const = 0;
    // Stores the state; a change sends "*pM" to all and makes the devices show it.
    virtual void SetOpened(bool open) = 0;
    // The camera action: shows the camera view.
    virtual void ShowCameraView() = 0;
};

// The host of a program without a main window (a server, a test): keeps the open state,
// announces a change with "*pM" through the link of its ports and restarts the print boxes'
// configuration. Without ports the change is only kept.
class TStandaloneHost : public IEngineHost {
public:
    explicit TStandaloneHost(TEnginePorts* ports = nullptr) : Ports(ports) {}
    bool Opened() const override { return Open; }
    void SetOpened(bool open) override;
    void ShowCameraView() override { ++CameraViewShown; }
    TEnginePorts* Ports;
    bool Open = true;
    int CameraViewShown = 0;
};

// The computer link.
class IQueueLink {
public:
    virtual ~IQueueLink() = default;
    // Delivers a station message text to this program's operators and to every station.
    virtual void Distribute(const QByteArray& text) = 0;
    // The same state typed, given just before its text, for those in this program that follow
    // it without reading station messages (the waiting-room screen).
    virtual void Follow(const TStateUpdate& update) { (void)update; }
};

// The print boxes with their displays and door locks. Every call does nothing by default, as
// where no print box is driven.
class IEngineDevices {
public:
    enum DoorEvents { DoorCallEnded = 1, DoorCallStarted = 2, DoorOpen = 5 };

    virtual ~IEngineDevices() = default;
    // Every print box sends its state message ("*pP").
    virtual void SendStates() {}
    virtual void BeepOk(TSetupNode* /*box*/) {}
    // The box prints tickets ("PrintTicket").
    virtual bool PrintsTickets(TSetupNode* /*box*/) { return false; }
    // The candidate whose ticket the box prints next.
    virtual void SetLastCandidate(TSetupNode* /*box*/, TCandidate* /*candidate*/) {}
    // While a pressed candidate's ticket waits for the disk, the box takes no other press, as
    // while it prints: one patient at a time, each ticket booked to its own candidate.
    virtual void HoldPresses(TSetupNode* /*box*/, bool /*hold*/) {}
    virtual void SendConfigurationNow(TSetupNode* /*box*/) {}
    // Visits every row of every display of every print box with its "Show" and "Queues".
    virtual void ForEachRow(const std::function<void(int show, int queues)>& /*visit*/) {}
    // The highest lock state and door-sensor state of the door locks that serve a queue of the
    // mask; 0 when none does.
    virtual int LockState(int /*mask*/) { return 0; }
    virtual int DoorState(int /*mask*/) { return 0; }
    // The printer state of the box: 0 ready, 1 printing a ticket, 2 printing a test ticket,
    // 3 unavailable, 4 overheated, 5 cutter jammed, 6 head up, 7 the box is not connected. Where
    // no print box is driven the printer is unavailable. The boxes report each change through
    // TEnginePorts::PrinterStateChanged.
    virtual int PrinterState(TSetupNode* /*box*/) { return 3; }

    // Door events (DoorEvents) given to every door lock with a queue mask.
    virtual void DoorEvent(int /*event*/, int /*mask*/) {}
    // A ticket number left the queues: every display row that shows it goes blank.
    virtual void ClearNumber(int /*number*/) {}
    // Which buttons can issue tickets has changed: every print box configures itself again.
    virtual void RestartConfiguration() {}
    // The waiting room was opened or closed: every display shows its rows again (dark while
    // closed).
    virtual void RefreshDisplays() {}
    // A call of the number for a queue of the mask started: rows that show called numbers of
    // that queue show it now rather than at their next tick, without asking the queues.
    virtual void CallStarted(int /*mask*/, int /*number*/) {}
    // A candidate is being freed: whoever keeps a reference to it (a print box's last
    // candidate) lets go of it.
    virtual void CandidateFreed(const TCandidate* /*candidate*/) {}
};

class IEngineCameras {
public:
    virtual ~IEngineCameras() = default;
    // The camera state messages ("*pH"); without any camera "*pH002".
    virtual void SendStates() = 0;
    // Every camera takes a picture for the photo number.
    virtual void TakePhoto(int photoId) = 0;
};

class IEngineTickets {
public:
    virtual ~IEngineTickets() = default;
    // Draws, codes and sends the candidate's ticket (its Layout) to the print box.
    virtual void RenderTicket(TSetupNode* box, TCandidate* candidate, bool crossedOut) = 0;
    // No ticket is printed: the box shows why (its error text).
    virtual void RefuseTicket(TSetupNode* box, const QString& error) {
        (void)box;
        (void)error;
    }
};

class IEngineAudio {
public:
    enum Alerts {
        AlertNothingButton, // a box's button that issues nothing
        AlertQueueFull,     // a ticket for a closed queue
        AlertPrintTicket,   // a ticket is printed, with its number
        AlertInviting,      // a call starts, with the number
        AlertInviteSoon,    // the next one to get ready, with the number
        AlertDoorLockOpen,  // an operator opened the queue's door lock
        // The print box's printer alerts.
        AlertPaperOut,
        AlertCutLock,
        AlertHeadUp,
        AlertOverHeat,
        AlertPrinterTesting, // a test ticket follows
    };
    virtual ~IEngineAudio() = default;
    // Plays the alert on the audio output of the owner (a queue or a print box).
    virtual void PlayAlert(TSetupNode* owner, int alert, int number) = 0;
};

// One candidate's day as the queues tell the history: what it was and what became of it, never
// its note and never its photo. Identity is the day, the ticket's issue stamp and number and an
// internal draw that a move to another queue keeps.
struct TCandidateTrace {
    QDate Day;
    qint64 IssuedMs = 0; // the ticket's issue stamp in whole milliseconds of its date-time number
    qint32 Draw = 0;     // internal, only to tell two tickets of one millisecond apart
    int Number = 0;
    QString QueueKey;
    QString QueueName;
    int Reason = 0;
    QString ReasonName; // the button's name, empty when none is known
    int Kind = 0;       // TCandidate::Kinds
    bool ByHand = false;
    QTime Arrival, FirstCall, LastCall, Finish; // invalid for none
    int State = 0;                              // TCandidate::States, or Removed
    int Calls = 0;
    QString Station; // who called it (TCandidate::CalledBy)
    static constexpr int Removed = 9;
};

// The surgery's history. The queues tell it every change of their candidates; it must not keep
// them waiting (the disk work happens elsewhere). Does nothing by default.
class IEngineHistory {
public:
    virtual ~IEngineHistory() = default;
    // The candidates as they are now (all of one queue, or the one that changed).
    virtual void Trace(const std::vector<TCandidateTrace>& /*candidates*/) {}
    // A candidate that never was: its press is taken back (its ticket could not be kept).
    virtual void Withdraw(const TCandidateTrace& /*candidate*/) {}
    // How many days of history are kept ("HistoryDays"); older days go once a day.
    virtual void KeepDays(int /*days*/) {}
    // A door sensor reported the called candidate of the queue entering, now.
    virtual void DoorEntered(const TCandidateTrace& /*candidate*/, QTime /*at*/) {}
};

// The ports of one setup tree: the tree holds them and every node reaches them through its
// tree. Each port is given by the program's root (not owned); nullptr restores its default.
class TEnginePorts {
public:
    TEnginePorts();
    ~TEnginePorts();
    TEnginePorts(const TEnginePorts&) = delete;
    TEnginePorts& operator=(const TEnginePorts&) = delete;

    void SetHost(IEngineHost* host) { HostPort = host; }
    void SetDevices(IEngineDevices* devices) { DevicesPort = devices; }
    void SetCameras(IEngineCameras* cameras) { CamerasPort = cameras; }
    void SetTickets(IEngineTickets* tickets) { TicketsPort = tickets; }
    void SetAudio(IEngineAudio* audio) { AudioPort = audio; }
    void SetLink(IQueueLink* link) { LinkPort = link; }
    void SetPrompt(IUserPrompt* prompt) { PromptPort = prompt; }
    void SetHistory(IEngineHistory* history) { HistoryPort = history; }

    // The default host keeps the open state and announces it through these ports; the default
    // cameras send "*pH002" through the link.
    IEngineHost& Host();
    IEngineDevices& Devices();
    IEngineCameras& Cameras();
    IEngineTickets& Tickets();
    IEngineAudio& Audio();
    IQueueLink& Link();
    IUserPrompt& Prompt();
    IEngineHistory& History();

    // A print box's printer state changed; the page that watches printer states is told.
    void PrinterStateChanged(TSetupNode* box) const;
    // Who is told (one watcher at a time; an empty function for none).
    void WatchPrinterStates(std::function<void(TSetupNode* box)> watcher);

private:
    struct TDefaults;
    std::unique_ptr<TDefaults> Defaults;
    IEngineHost* HostPort = nullptr;
    IEngineDevices* DevicesPort = nullptr;
    IEngineCameras* CamerasPort = nullptr;
    IEngineTickets* TicketsPort = nullptr;
    IEngineAudio* AudioPort = nullptr;
    IQueueLink* LinkPort = nullptr;
    IUserPrompt* PromptPort = nullptr;
    IEngineHistory* HistoryPort = nullptr;
    std::function<void(TSetupNode*)> PrinterWatcher;
};
