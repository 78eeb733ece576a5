#pragma once

#include "engine/operatorside.h"
#include "manual/manualtopics.h"
#include "operator/formclient.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class IManualTopics;
class TFormAbout;
class TFormHelp;
class TFormPrinterStatus;
class TFrameClientAlert;
class TGlobalHotKeys;
class TMessageBus;
class IUserPrompt;
class TAnnouncer;
class TSetupTree;

// The hub of the operator side: the tray icon with its menu, the operator windows built from the
// engine's queue list, the global hot keys' queue, and the link and device state in the tray's
// hint. Every state message text of this computer passes through ReceiveMessage.
// Each job has its own file: formmainlobrana.cpp (the texts), ...tray.cpp, ...start.cpp (start
// and end), ...bus.cpp (program messages), ...queues.cpp (queue windows), ...hotkeys.cpp,
// ...status.cpp (printer status and queue warnings), ...manual.cpp.
class TFormMainLobrana : public QWidget, public IOperatorSide, public IClientHost {
    Q_OBJECT
public:
    // Without a tree, commands go nowhere (tests install CommandSink instead).
    explicit TFormMainLobrana(TSetupTree* tree, QWidget* parent = nullptr);
    ~TFormMainLobrana() override;

    static QString LinkStateHint(int state);

    // IOperatorSide
    void ReceiveMessage(const QByteArray& text) override;
    void SetLinkState(int state) override;
    void SetDevicesState(int state) override;
    void HideWindows() override;
    void RestoreWindows(bool wasConnected) override;
    void MarkRunning() override;
    void QuitIfStation() override;
    void SetScreenProblem(const QString& text) override;

    // IClientHost
    bool IsOpened() const override { return Opened; }
    void SendToEngine(const QByteArray& text) override;
    QList<TQueueEntry> QueueEntries() const override { return Queues; }
    void ReloadQueueSettings() override;
    void ClientDestroyed(TFormClient* client) override;
    IUserPrompt* Prompt() const override { return Answerer; }
    TAnnouncer* Announcer() const override { return Sounds; }
    // The program's prompt and announcer (not owned; none: questions declined, nothing sounds).
    void SetPrompt(IUserPrompt* prompt) { Answerer = prompt; }
    void SetAnnouncer(TAnnouncer* announcer) { Sounds = announcer; }

    void SetOpened(bool open);
    // A global hot key by its identifier: 1 call next, 2 not came, 3 open the door, 11-20 choose
    // the queue of that menu position.
    void HotKeyPressed(int id);
    // The queue's menu command: shows its operator window (brought back when minimised),
    // created when missing.
    void ShowQueue(int mask);
    // The queue the global hot keys act on: named in the tray's hint (the stand-in's title) and
    // marked on its tabs; confirm: the operator chose it and is told so.
    void SetHotKeyQueue(int mask, bool confirm);
    // The name of a queue of the menu, empty when unknown.
    QString QueueName(int mask) const;
    // A short message to the operator: a tray balloon, or the stand-in's line where no tray
    // exists. A message that stays (0 ms) is also the stand-in's title until it is withdrawn;
    // short ones go before it while they last.
    void Notify(const QString& text, int milliseconds = 4000);
    QString LastNotice;
    // Why the waiting-room screen does not run; empty when it runs or is off.
    QString ScreenProblem;
    QLabel* StandInNotice = nullptr;
    // The setup window, so that the first start places the windows beside it (none in tests).
    QPointer<QWidget> SetupWindow;
    // Brings a window back to the front, also from being minimised.
    static void BringBack(QWidget* window);
    TFormClient* FindQueueSettings(int mask) const;
    const QList<TFormClient*>& FormClients() const { return Clients; }
    TFormClient* ClientFor(int mask) const;
    // The start: the progress window counts about 0.6 s, then StartWork runs (false: this
    // program must not run, and it ends without any shut-down work).
    void BeginStart();
    std::function<bool()> StartWork;
    // One period of the progress window's 100 ms timer (counting the start or the end).
    void OnStopTimer();
    // The application was told to end.
    bool EndRequested = false;
    // The program ends: the shut-down work, then, while print boxes have final commands to
    // deliver, about two seconds of the progress window before the application quits.
    void KonecAplikaceExecute();
    // Operator windows save their places, hot keys are released, the engine stops ticking;
    // runs once.
    void ShutdownWork();
    // Adds the ticket font "Font/Out Line Font.ttf" of the program folder; false when missing.
    static bool InstallFont();
    // The registered global hot keys (none where the platform has no global keys).
    TGlobalHotKeys* HotKeys() const { return GlobalKeys; }

    // What the print boxes last reported, by box number (1-8; 0 is never sent).
    static constexpr int MaxUnits = 9;
    struct TPrintBoxState {
        quint8 Paper = 0;   // 0 undetermined, 1 enough, 2 running low, 3 out
        quint8 Printer = 0; // 0 ready, 1 printing, 2 test ticket, 3 unavailable, 4-6 faults
        bool Known = false; // a state has arrived
        bool PaperLowPending = false; // paper ran low while printing: warn once it stops
        QString Name;
    };
    const TPrintBoxState& PrintBox(int number) const { return Boxes.at(size_t(number)); }
    // The operators' warning of a queue by its number: 0 none, 1 new into an empty room, 2 urgent,
    // 3 working time overloaded.
    quint8 QueueWarning(int queue) const { return Warnings.at(size_t(queue)); }
    QString QueueWriteWarning(int queue) const { return WriteWarnings.at(size_t(queue)); }
    void SetPrinterState(int box, quint8 state);
    void SetPaperState(int box, quint8 state);
    // Builds the printer-status window afresh and shows it, opening the manual's topic for the
    // worst state; fromMenu: the user asked for it ("Stav tiskárny").
    void ZobrazPrinterExecute(bool fromMenu);
    void SkryjPrinter();
    // Builds the queue-warnings window afresh, or leaves it closed when no queue has a warning.
    void ZobrazQueuesExecute();
    // The user closed the queue-warnings window: every queue warning is forgotten.
    void CloseQueuesStatus();
    TFormPrinterStatus* PrinterStatus() const { return PrinterWindow.get(); }
    TFormPrinterStatus* QueuesStatus() const { return QueuesWindow.get(); }
    // The manual window (not owned); none: a stand-in that logs the topics.
    void SetManual(IManualTopics* manual) { InstalledManual = manual; }
    IManualTopics* Manual() { return InstalledManual ? InstalledManual : &ManualWindow(); }

    // The setup tree, once the start has built it (none before, and in tests).
    void SetTree(TSetupTree* tree) { Tree = tree; }

    // The program message bus: the window is announced under the configuration's name once it
    // runs, and acts on the messages other programs send it.
    void SetBus(TMessageBus* bus, const QString& name);
    // A message of another program: an answer of the capture program, another start of this
    // program (show the operator windows), or a request to end; anything else is ignored.
    void OnProgramMessage(quint32 first, quint32 sender);

    int HotKeyQueue = -1;
    int QueueCount = 0;
    int LinkState = 0;
    int DevicesState = 2;
    bool ShutdownDone = false;
    QString TrayHint;
    // The hint with the hot keys' queue: the tray's tooltip and the stand-in's title.
    QString FullHint;
    bool TrayWarning = false;

    QMenu* TrayMenu = nullptr;
    QMenu* ZobrazitFrontu = nullptr;
    QAction* ActionAll = nullptr;
    QAction* StavTiskarny = nullptr;
    QAction* Nastaveni = nullptr;
    QAction* PrehledProvozu = nullptr;
    QAction* KonecAplikace = nullptr;
    QAction* Deaktivace = nullptr;
    QAction* Aktivace = nullptr;
    QAction* ZobrazAbout = nullptr;
    QAction* Napoveda = nullptr;
    // Where the menu is reached: the tray icon, or a small window where no tray exists. That
    // window minimises instead of closing, and "*pV" (another start) brings it back.
    QSystemTrayIcon* Tray = nullptr;
    QWidget* TrayStandIn = nullptr;
    QProgressBar* Progress = nullptr;
    QTimer StopTimer;

    // Tests and the program: where commands go when there is no tree; the setup window command.
    std::function<void(const QByteArray&)> CommandSink;
    std::function<void()> ShowSetup;
    // Shows "Přehled provozu" (set by the program).
    std::function<void()> ShowHistory;

    // The manual window in viewing mode: built on first need and kept for the program's life.
    IManualTopics& ManualWindow();
    IManualTopics* ManualWindowIfBuilt() const;
    // "Nápověda": the manual's contents topic. "O programu": the About box, built on first use.
    void NapovedaExecute();
    void ZobrazAboutExecute();
    TFormAbout* About = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's parts: the progress window, the tray's menu, the global keys.
    void BuildProgress();
    void BuildTrayMenu();
    void CreateHotKeys();
    // The usable area of the primary screen (a usual desk when there is no screen).
    static QRect DesktopArea();
    void ShowTrayStandIn();
    void ReadQueueList(const QList<struct TQueueEntry>& entries);
    // A queue's new name outside a full list: the menu and the move menus follow it.
    void RenameQueue(int mask, const QString& name);
    TFormClient* CreateFormClient(int mask, const QString& caption, bool askContents);
    void UpdateTrayIcon();
    // Keeps a status window off the stand-in's button.
    void KeepStandInFree(QWidget* window);
    // The stand-in's line: the last message, else what is wrong with the screen.
    void UpdateStandInLine();
    QTimer NoticeTimer;
    QString ShortNotice;  // shown until NoticeTimer runs out
    QString StickyNotice; // shown until the state it tells is over
    void CreateTray();
    void StartAplikaceTimer();
    void KonecAplikaceTimer();
    void EndApplication(int status = 0);
    void ZakoncovaciInformace();
    // The first queue list: the keys of the queues' menu positions and the three command keys,
    // the refusals told in one message.
    void RegisterHotKeys(const QList<TQueueEntry>& entries);
    // Registers one key, collecting its refusal.
    void RegisterHotKey(int id, int modifiers, int key, QStringList& refused);
    void ReportRefusedHotKeys(const QStringList& refused);
    // Kind 4 carries the text of the warning that the queue's file cannot be written (empty:
    // written again); it stays apart from the other kinds until that empty text comes.
    void QueueWarningRecord(int queue, quint8 kind, const QString& text = {});
    // The paper alert row of the first queue action (none before the first queue list).
    TFrameClientAlert* PaperAlert(bool out) const;
    void OpenManualTopic(const QString& name);
    void StatusFrameClicked();

    TSetupTree* Tree;
    IUserPrompt* Answerer = nullptr;
    TAnnouncer* Sounds = nullptr;
    TGlobalHotKeys* GlobalKeys = nullptr;
    int TimerTag = 0;
    bool Starting = false;
    TMessageBus* Bus = nullptr;
    QString BusName;
    bool Opened = true;
    bool FirstList = true;
    int AllMask = 0;
    int WindowsCreated = 0;
    int FreshPlaces = 0; // operator windows placed without a saved place
    bool SetupPlaced = false;
    QList<TQueueEntry> Queues;
    QList<TFormClient*> Clients;
    QList<TFormClient*> Settings; // the queue actions' hidden settings windows
    TFormHelp* ManualForm = nullptr;
    std::array<TPrintBoxState, MaxUnits> Boxes{};
    std::array<quint8, MaxUnits> Warnings{};
    std::array<QString, MaxUnits> WriteWarnings{};
    std::unique_ptr<TFormPrinterStatus> PrinterWindow;
    std::unique_ptr<TFormPrinterStatus> QueuesWindow;
    bool PrinterMarked = false; // hidden while the server is away
    bool QueuesMarked = false;
    IManualTopics* InstalledManual = nullptr;
    bool ManualUsed = false;
    QString ManualTopic; // the topic last opened
};
