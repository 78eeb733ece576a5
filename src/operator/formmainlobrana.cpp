#include "operator/formmainlobrana.h"

#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "link/messagebus.h"
#include "manual/formabout.h"
#include "manual/formhelp.h"
#include "operator/globalhotkeys.h"
#include "operator/hotkeyedit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TFormMainLobrana::TFormMainLobrana(TSetupTree* tree, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Tree(tree) {
    setWindowTitle(u"Lobrana se startuje..."_s);
    auto* progressLayout = new QVBoxLayout(this);
    progressLayout->setContentsMargins(4, 4, 4, 4);
    Progress = new QProgressBar(this);
    Progress->setTextVisible(false);
    Progress->setMaximum(5);
    Progress->setValue(0);
    progressLayout->addWidget(Progress);
    setFixedSize(200, 33);
    StopTimer.setInterval(100);
    connect(&StopTimer, &QTimer::timeout, this, &TFormMainLobrana::OnStopTimer);
    TrayMenu = new QMenu(this);
    ZobrazitFrontu = TrayMenu->addMenu(style()->standardIcon(QStyle::SP_FileDialogListView),
                                       u"Zobrazit frontu"_s);
    ZobrazitFrontu->menuAction()->setEnabled(false);
    ZobrazitFrontu->addSeparator();
    ActionAll = ZobrazitFrontu->addAction(u"Všechny"_s);
    connect(ActionAll, &QAction::triggered, this, [this] { ShowQueue(AllMask); });
    StavTiskarny = TrayMenu->addAction(u"Stav tiskárny"_s);
    StavTiskarny->setEnabled(false);
    Nastaveni = TrayMenu->addAction(u"Nastavení"_s);
    connect(Nastaveni, &QAction::triggered, this, [this] {
        if (ShowSetup)
            ShowSetup();
    });
    QMenu* end = TrayMenu->addMenu(u"Ukončení"_s);
    KonecAplikace = end->addAction(u"Vypnutí Lobrany"_s);
    KonecAplikace->setToolTip(u"Ukončí ovládací program tiskrárny"_s);
    Deaktivace = end->addAction(u"Uzavření Lobrany"_s);
    Aktivace = end->addAction(u"Otevření Lobrany"_s);
    Aktivace->setEnabled(false);
    connect(KonecAplikace, &QAction::triggered, this, &TFormMainLobrana::KonecAplikaceExecute);
    connect(Deaktivace, &QAction::triggered, this,
            [this] { SendToEngine(StationMessage::SetOpened(false)); });
    connect(Aktivace, &QAction::triggered, this,
            [this] { SendToEngine(StationMessage::SetOpened(true)); });
    Napoveda = TrayMenu->addAction(u"Nápověda"_s);
    connect(Napoveda, &QAction::triggered, this, &TFormMainLobrana::NapovedaExecute);
    ZobrazAbout = TrayMenu->addAction(u"O programu"_s);
    connect(ZobrazAbout, &QAction::triggered, this, &TFormMainLobrana::ZobrazAboutExecute);
    CreateTray();
    UpdateTrayIcon();
    GlobalKeys = new TGlobalHotKeys(this);
    connect(GlobalKeys, &TGlobalHotKeys::Pressed, this, &TFormMainLobrana::HotKeyPressed);
}

TFormMainLobrana::~TFormMainLobrana() {
    ShutdownWork();
    const QList<TFormClient*> clients = Clients;
    Clients.clear();
    qDeleteAll(clients);
    qDeleteAll(Settings);
    delete TrayStandIn;
}

IManualTopics& TFormMainLobrana::ManualWindow() {
    if (!Manual)
        Manual = new TFormHelp(TFormHelp::TMode::Viewing, this);
    return *Manual;
}

IManualTopics* TFormMainLobrana::ManualWindowIfBuilt() const {
    return Manual;
}

void TFormMainLobrana::NapovedaExecute() {
    ManualWindow().OpenTopic(QString::fromUtf16(TFormHelp::ContentsTopic));
}

void TFormMainLobrana::ZobrazAboutExecute() {
    if (!About)
        About = new TFormAbout(this);
    About->adjustSize();
    const QRect desk = screen()->availableGeometry();
    About->move(CenteredStartIn(desk.left(), desk.width(), About->width()),
                CenteredStartIn(desk.top(), desk.height(), About->height()));
    About->show();
    About->raise();
}

void TFormMainLobrana::CreateTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        Tray = new QSystemTrayIcon(this);
        Tray->setContextMenu(TrayMenu);
        connect(Tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        TrayMenu->popup(QCursor::pos());
                });
        Tray->show();
        return;
    }
    // No notification area: a small window keeps the same menu within reach.
    TrayStandIn =
        new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    TrayStandIn->setWindowTitle(u"Lobrana"_s);
    auto* layout = new QVBoxLayout(TrayStandIn);
    auto* button = new QPushButton(u"Lobrana"_s, TrayStandIn);
    button->setMenu(TrayMenu);
    layout->addWidget(button);
    TrayStandIn->setAttribute(Qt::WA_DeleteOnClose, false);
    // Its close button only minimises it: the menu must stay reachable while the program runs.
    TrayStandIn->installEventFilter(this);
    TrayStandIn->show();
}

bool TFormMainLobrana::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TrayStandIn && event->type() == QEvent::Close && !EndRequested) {
        event->ignore();
        TrayStandIn->showMinimized();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMainLobrana::ShowTrayStandIn() {
    if (!TrayStandIn)
        return;
    TrayStandIn->showNormal();
    TrayStandIn->raise();
    TrayStandIn->activateWindow();
}

QString TFormMainLobrana::LinkStateHint(int state) {
    switch (state) {
    case 0:
        return u"Lobrana se startuje..."_s;
    case 1:
        return u"Lobrana hledá server..."_s;
    case 2:
        return u"Lobrana je připojena k serveru"_s;
    case 3:
        return u"Lobrana nenalezla server"_s;
    case 4:
        return u"Lobrana nemůže otevřít port"_s;
    case 5:
        return u"Server lobrany je spuštěn"_s;
    case 6:
        return u"Lobrana se ukončuje..."_s;
    case 7:
        return u"Lobrana běží"_s;
    default:
        return u"Lobrana"_s;
    }
}

void TFormMainLobrana::UpdateTrayIcon() {
    TrayHint = DevicesState == 2 ? LinkStateHint(LinkState) : u"Skříňka či displej nepřipojeny"_s;
    const bool good = DevicesState == 2 && (LinkState == 0 || LinkState == 2 || LinkState >= 5);
    TrayWarning = !good;
    const QIcon icon =
        style()->standardIcon(good ? QStyle::SP_ComputerIcon : QStyle::SP_MessageBoxWarning);
    if (Tray) {
        Tray->setIcon(icon);
        Tray->setToolTip(TrayHint);
    }
    if (TrayStandIn) {
        TrayStandIn->setWindowIcon(icon);
        TrayStandIn->setToolTip(TrayHint);
        TrayStandIn->setWindowTitle(TrayHint);
    }
}

void TFormMainLobrana::SetLinkState(int state) {
    if (state == LinkState)
        return;
    LinkState = state;
    UpdateTrayIcon();
}

void TFormMainLobrana::SetDevicesState(int state) {
    if (state == DevicesState)
        return;
    DevicesState = state;
    UpdateTrayIcon();
}

void TFormMainLobrana::MarkRunning() {
    setWindowTitle(u"Lobrana běží"_s);
    if (Bus)
        Bus->Announce(BusName);
}

void TFormMainLobrana::SetBus(TMessageBus* bus, const QString& name) {
    Bus = bus;
    BusName = name;
    if (bus)
        connect(bus, &TMessageBus::Received, this, &TFormMainLobrana::OnProgramMessage);
}

void TFormMainLobrana::OnProgramMessage(quint32 first, quint32 sender) {
    Q_UNUSED(sender);
    if (ProgramMessage::IsAnswer(first))
        return; // the camera nodes count the capture program's answers
    if (first < 0x10000000u) {
        qInfo("Lobrana: another start asked for the operator windows");
        ReceiveMessage(StationMessage::ShowWindows());
    } else if (ProgramMessage::CodeOf(first) == ProgramMessage::End) {
        if (Tree && Tree->ConnectNode)
            Tree->ConnectNode->StopStations();
        ShutdownWork();
        EndApplication();
    }
}

void TFormMainLobrana::QuitIfStation() {
    if (Tree && Tree->ConnectNode && Tree->ConnectNode->ComputerType == TConnectNode::Station) {
        ShutdownWork();
        EndApplication();
    }
}

void TFormMainLobrana::SendToEngine(const QByteArray& text) {
    if (CommandSink) {
        CommandSink(text);
        return;
    }
    if (Tree && Tree->ConnectNode)
        Tree->SendToEngine(text);
}

void TFormMainLobrana::SetOpened(bool open) {
    if (open == Opened)
        return;
    Opened = open;
    Deaktivace->setEnabled(open);
    Aktivace->setEnabled(!open);
}

namespace {

// With LOBRANA_TRACE set, every text the operator side receives is written to the log in short
// form ("X F002 K lékaři T001 K002 C002 R002 #100 E002"), for support and for tests that watch
// a running program.
void TraceReceived(const QList<StationMessage::TStateMessage>& messages) {
    static const bool trace = qEnvironmentVariableIsSet("LOBRANA_TRACE");
    if (!trace)
        return;
    QStringList parts;
    for (const auto& m : messages) {
        QString part = QChar::fromLatin1(m.Letter);
        if (m.Letter != 'X' && m.Letter != 'S' && m.Letter != 'V' && m.Letter != 'W')
            part += PadNumber3(m.Id);
        if (m.Letter == 'M')
            part += QString::number(m.Value);
        if (m.Letter == 'F' || m.Letter == 'T')
            part += u' ' + m.Text;
        if (m.Letter == 'R' && m.Body.size() >= TCandidate::RecordSize) {
            TCandidate c(nullptr, nullptr);
            c.ReadRecord(m.Body.constData());
            part += u" #"_s + QString::number(c.Number);
        }
        parts << part;
    }
    qInfo("Lobrana: received %s", qPrintable(parts.join(u' ')));
}

} // namespace

void TFormMainLobrana::ReceiveMessage(const QByteArray& text) {
    int malformed = 0;
    const QList<StationMessage::TStateMessage> messages =
        StationMessage::ReadStateMessages(text, &malformed);
    TraceReceived(messages);
    auto has = [&](char letter) {
        for (const auto& m : messages)
            if (m.Letter == letter)
                return true;
        return false;
    };
    if (has('S')) {
        QuitIfStation();
        return;
    }
    if (has('V')) {
        ShowTrayStandIn();
        for (const TQueueEntry& e : Queues)
            ShowQueue(e.Mask);
        return;
    }
    if (has('X') && malformed == 0) {
        // One text may carry several lists (a station reads what arrived together): the last
        // one counts, each queue once. A list with damaged parts may lack queues: the menu stays
        // as it is until the next list.
        QList<TQueueEntry> entries;
        for (const auto& m : messages) {
            if (m.Letter == 'X')
                entries.clear();
            const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                           [&](const TQueueEntry& e) { return e.Mask == m.Id; });
            if (m.Letter == 'F' && !known)
                entries.append({m.Id, m.Text, int(entries.size()) + 1});
        }
        ReadQueueList(entries);
    } else if (!has('X')) {
        for (const auto& m : messages)
            if (m.Letter == 'F')
                RenameQueue(m.Id, m.Text);
    }
    // "*pP", "*pQ" and "*pH" go to the printer-status, warning and camera windows.
    for (const auto& m : messages)
        if (m.Letter == 'M') {
            SetOpened(m.Value == 1);
            break;
        }
    const QList<TFormClient*> clients = Clients;
    for (TFormClient* c : clients)
        c->PassMessage(text);
}

void TFormMainLobrana::ReadQueueList(const QList<TQueueEntry>& entries) {
    const bool first = FirstList;
    FirstList = false;
    for (QAction* a : ZobrazitFrontu->actions())
        if (a->data().isValid()) {
            ZobrazitFrontu->removeAction(a);
            a->deleteLater();
        }
    qDeleteAll(Settings);
    Settings.clear();
    Queues = entries;
    QueueCount = int(entries.size());
    AllMask = 0;
    QAction* before = ZobrazitFrontu->actions().value(0);
    const THotKeys keys = first ? THotKeys::Read() : THotKeys();
    QStringList refused;
    for (const TQueueEntry& e : entries) {
        auto* settings = new TFormClient(e.Mask, this);
        settings->setObjectName(u"AudioOutput"_s + QString::number(e.Mask));
        settings->SetupQueue = e.Mask;
        settings->LoadData();
        Settings.append(settings);
        AllMask |= e.Mask;
        auto* action =
            new QAction(style()->standardIcon(QStyle::SP_FileIcon), e.Name, ZobrazitFrontu);
        action->setData(e.Mask);
        const int mask = e.Mask;
        connect(action, &QAction::triggered, this, [this, mask] { ShowQueue(mask); });
        // Each record goes to the top, so the menu lists them in reverse order.
        ZobrazitFrontu->insertAction(before, action);
        before = action;
        if (first) {
            if (QueueCount > 1 && e.Position <= 10)
                RegisterHotKey(10 + e.Position, keys.Shifts, 111 + e.Position, refused);
            TFormClient* c = CreateFormClient(e.Mask, e.Name, false);
            if (c && c->isVisible() && HotKeyQueue < 0)
                HotKeyQueue = e.Mask;
        }
    }
    // Every list brings the move menus in line with the queues (added, renamed, deleted).
    for (TFormClient* c : Clients)
        c->BuildMoveMenus();
    if (Clients.size() == 1) {
        ActionAll->setEnabled(false);
        Clients.first()->AskContents();
        if (!entries.isEmpty())
            HotKeyQueue = entries.last().Mask;
    } else {
        ActionAll->setEnabled(entries.size() >= 2);
        if (first && entries.size() >= 2) {
            CreateFormClient(AllMask, u"Všechny"_s, true);
            if (HotKeyQueue < 0)
                HotKeyQueue = entries.last().Mask;
            Clients.last()->BuildMoveMenus();
        }
    }
    if (first) {
        RegisterHotKey(1, keys.Shifts, keys.Invite, refused);
        RegisterHotKey(2, keys.Shifts, keys.NotBecome, refused);
        RegisterHotKey(3, keys.Shifts, keys.OpenDoorLock, refused);
    }
    ZobrazitFrontu->menuAction()->setEnabled(true);
    StavTiskarny->setEnabled(true);
    ReportRefusedHotKeys(refused);
}

void TFormMainLobrana::RenameQueue(int mask, const QString& name) {
    bool changed = false;
    for (TQueueEntry& e : Queues)
        if (e.Mask == mask && e.Name != name) {
            e.Name = name;
            changed = true;
        }
    if (!changed)
        return;
    for (QAction* a : ZobrazitFrontu->actions())
        if (a->data().toInt() == mask)
            a->setText(name);
    for (TFormClient* c : Clients)
        c->BuildMoveMenus();
}

TFormClient* TFormMainLobrana::CreateFormClient(int mask, const QString& caption,
                                                bool askContents) {
    if (mask == 0)
        return nullptr;
    ++WindowsCreated;
    auto* c = new TFormClient(mask, this);
    Clients.append(c);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    c->setWindowTitle(TFormClient::TitleFor(caption));
    c->AddQueuePages(mask, askContents);
    c->Arrange();
    const int left = qMax(400, CenteredStart(desk.width(), c->sizeHint().width()));
    c->move(desk.left() + left + 35 * (WindowsCreated - 1),
            desk.top() + 3 + 35 * (WindowsCreated - 1));
    c->RestoreState();
    return c;
}

TFormClient* TFormMainLobrana::ClientFor(int mask) const {
    for (TFormClient* c : Clients)
        if (c->Tag() == mask)
            return c;
    return nullptr;
}

void TFormMainLobrana::ShowQueue(int mask) {
    TFormClient* c = ClientFor(mask);
    if (!c) {
        QString caption = mask == AllMask ? u"Všechny"_s : QString();
        for (const TQueueEntry& e : Queues)
            if (e.Mask == mask)
                caption = e.Name;
        c = CreateFormClient(mask, caption, true);
        if (!c)
            return;
        c->BuildMoveMenus();
    }
    c->show();
    c->raise();
    c->activateWindow();
}

TFormClient* TFormMainLobrana::FindQueueSettings(int mask) const {
    for (TFormClient* s : Settings)
        if (mask == -1 || s->Tag() == mask)
            return s;
    return nullptr;
}

void TFormMainLobrana::ReloadQueueSettings() {
    for (TFormClient* s : Settings) {
        s->SetupQueue = s->Tag();
        s->LoadData();
    }
}

void TFormMainLobrana::ClientDestroyed(TFormClient* client) {
    Clients.removeAll(client);
}

void TFormMainLobrana::HotKeyPressed(int id) {
    if (id > 20)
        return;
    if (id >= 11) {
        for (const TQueueEntry& e : Queues)
            if (e.Position + 10 == id)
                HotKeyQueue = e.Mask;
        return;
    }
    if (HotKeyQueue <= 0)
        return;
    if (id == 1)
        SendToEngine(StationMessage::CallNext(HotKeyQueue));
    else if (id == 2)
        SendToEngine(StationMessage::NotCome(HotKeyQueue));
    else if (id == 3)
        SendToEngine(StationMessage::OpenDoor(HotKeyQueue));
}

void TFormMainLobrana::HideWindows() {
    for (TFormClient* c : Clients)
        c->HideAndMark();
    ZobrazitFrontu->menuAction()->setEnabled(false);
    StavTiskarny->setEnabled(false);
}

void TFormMainLobrana::RestoreWindows(bool wasConnected) {
    ZobrazitFrontu->menuAction()->setEnabled(true);
    StavTiskarny->setEnabled(true);
    if (!wasConnected)
        return;
    for (TFormClient* c : Clients) {
        c->AskContents();
        c->ShowIfMarked();
    }
}

void TFormMainLobrana::BeginStart() {
    UpdateTrayIcon();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    move(CenteredStartIn(desk.left(), desk.width(), width()),
         CenteredStartIn(desk.top(), desk.height(), height()));
    Progress->setMaximum(5);
    Progress->setValue(0);
    QueueCount = 0;
    TimerTag = 0;
    Starting = true;
    show();
    StopTimer.start();
}

void TFormMainLobrana::OnStopTimer() {
    if (Starting)
        StartAplikaceTimer();
    else
        KonecAplikaceTimer();
}

void TFormMainLobrana::EndApplication(int status) {
    EndRequested = true;
    QCoreApplication::exit(status);
}

void TFormMainLobrana::StartAplikaceTimer() {
    ++TimerTag;
    Progress->setValue(qMin(TimerTag, Progress->maximum()));
    if (TimerTag <= Progress->maximum())
        return;
    StopTimer.stop();
    Starting = false;
    DevicesState = 2;
    LinkState = 0;
    Opened = true;
    UpdateTrayIcon();
    InstallFont();
    if (StartWork && !StartWork()) {
        // Another instance runs: it was told to show its windows; this one ends quietly.
        ShutdownDone = true;
        EndApplication();
        return;
    }
    hide();
}

bool TFormMainLobrana::InstallFont() {
    const QString path = AbsoluteFromProgram(u"Font/Out Line Font.ttf"_s);
    if (!QFile::exists(path))
        return false;
    return QFontDatabase::addApplicationFont(path) >= 0;
}

void TFormMainLobrana::KonecAplikaceExecute() {
    if (StopTimer.isActive() && !Starting)
        return; // already counting down to the end
    ShutdownWork();
    if (!Tree || !Tree->PrintBoxesNode) {
        EndApplication();
        return;
    }
    StopTimer.start();
}

void TFormMainLobrana::KonecAplikaceTimer() {
    ++TimerTag;
    Progress->setValue(qMin(TimerTag, Progress->maximum()));
    if (TimerTag > Progress->maximum()) {
        StopTimer.stop();
        EndApplication();
    }
}

void TFormMainLobrana::ZakoncovaciInformace() {
    setWindowTitle(u"Lobrana se ukončuje..."_s);
    TrayHint = u"Lobrana se ukončuje..."_s;
    if (Tray)
        Tray->setToolTip(TrayHint);
    if (TrayStandIn)
        TrayStandIn->setWindowTitle(TrayHint);
    StopTimer.stop();
    Starting = false;
    TimerTag = 0;
    Progress->setMaximum(20);
    Progress->setValue(0);
    Progress->setVisible(true);
    show();
}

void TFormMainLobrana::ShutdownWork() {
    if (ShutdownDone)
        return;
    ShutdownDone = true;
    ZakoncovaciInformace();
    for (TFormClient* c : Clients)
        c->SaveState();
    // The camera view saves its place here once it exists.
    if (GlobalKeys)
        GlobalKeys->UnregisterAll();
    if (Tree)
        Tree->Timer().stop();
    // The print boxes send their final commands without waiting once they exist.
}

void TFormMainLobrana::RegisterHotKey(int id, int modifiers, int key, QStringList& refused) {
    if (GlobalKeys->Register(id, modifiers, key))
        return;
    refused << HotKeyNames::Combination(modifiers, key) + u": "_s + GlobalKeys->Error;
}

void TFormMainLobrana::ReportRefusedHotKeys(const QStringList& refused) {
    // One message for all refused keys; the rest of the program works without them.
    if (!refused.isEmpty())
        TUserPrompt::Inform(u"Klávesové zkratky nelze zaregistrovat:\n"_s + refused.join(u'\n'));
}
