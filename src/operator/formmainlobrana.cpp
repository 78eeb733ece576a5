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
#include "operator/formprinterstatus.h"
#include "operator/frameclientalert.h"
#include "operator/globalhotkeys.h"
#include "operator/hotkeyedit.h"
#include "operator/printerframe.h"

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
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QRect DesktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

} // namespace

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
    connect(StavTiskarny, &QAction::triggered, this, [this] { ZobrazPrinterExecute(true); });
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
    NoticeTimer.setSingleShot(true);
    connect(&NoticeTimer, &QTimer::timeout, this, [this] {
        ShortNotice.clear();
        UpdateStandInLine();
        UpdateTrayIcon();
    });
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
    if (!ManualForm)
        ManualForm = new TFormHelp(TFormHelp::TMode::Viewing, this);
    return *ManualForm;
}

IManualTopics* TFormMainLobrana::ManualWindowIfBuilt() const {
    return ManualForm;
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
    button->setObjectName(u"StandInButton"_s);
    button->setMenu(TrayMenu);
    layout->addWidget(button);
    StandInNotice = new QLabel(TrayStandIn);
    StandInNotice->setWordWrap(true);
    StandInNotice->hide();
    layout->addWidget(StandInNotice);
    TrayStandIn->setAttribute(Qt::WA_DeleteOnClose, false);
    // Its close button only minimises it: the menu must stay reachable while the program runs.
    TrayStandIn->installEventFilter(this);
    // Where a tray would be: the desk's bottom right corner, clear of the windows that open in
    // the middle.
    TrayStandIn->setMinimumWidth(260);
    TrayStandIn->adjustSize();
    const QRect desk = DesktopArea();
    TrayStandIn->move(desk.right() - TrayStandIn->width() - 8,
                      desk.bottom() - TrayStandIn->height() - 40);
    TrayStandIn->show();
}

void TFormMainLobrana::Notify(const QString& text, int milliseconds) {
    LastNotice = text;
    ShortNotice = milliseconds > 0 ? text : QString();
    if (milliseconds <= 0)
        StickyNotice = text;
    qInfo("Lobrana: told the operator: %s", qPrintable(text));
    if (milliseconds > 0)
        NoticeTimer.start(milliseconds);
    else
        NoticeTimer.stop();
    if (Tray)
        Tray->showMessage(u"Lobrana"_s, text, QSystemTrayIcon::Information,
                          milliseconds > 0 ? milliseconds : 60000);
    UpdateStandInLine();
    UpdateTrayIcon();
}

void TFormMainLobrana::UpdateStandInLine() {
    if (!StandInNotice)
        return;
    const QString text = !ShortNotice.isEmpty()    ? ShortNotice
                         : !StickyNotice.isEmpty() ? StickyNotice
                                                   : ScreenProblem;
    StandInNotice->setText(text);
    StandInNotice->setVisible(!text.isEmpty());
    TrayStandIn->adjustSize();
}

void TFormMainLobrana::SetScreenProblem(const QString& text) {
    if (text == ScreenProblem)
        return;
    ScreenProblem = text;
    UpdateStandInLine();
    UpdateTrayIcon();
}

void TFormMainLobrana::BringBack(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void TFormMainLobrana::KeepStandInFree(QWidget* window) {
    if (!TrayStandIn || !window || !TrayStandIn->isVisible() || TrayStandIn->isMinimized())
        return;
    const QRect standIn = TrayStandIn->frameGeometry();
    const QRect own = window->frameGeometry();
    if (!standIn.intersects(own))
        return;
    const QRect desk = window->screen() ? window->screen()->availableGeometry() : standIn;
    // Above the stand-in when there is room, else beside it on the left.
    if (standIn.top() - own.height() - 4 >= desk.top())
        window->move(own.left(), standIn.top() - own.height() - 4);
    else
        window->move(qMax(desk.left(), standIn.left() - own.width() - 4), own.top());
}

QString TFormMainLobrana::QueueName(int mask) const {
    for (const TQueueEntry& e : Queues)
        if (e.Mask == mask)
            return e.Name;
    return {};
}

void TFormMainLobrana::SetHotKeyQueue(int mask, bool confirm) {
    HotKeyQueue = mask;
    for (TFormClient* c : Clients)
        c->MarkHotKeyQueue(mask);
    UpdateTrayIcon();
    if (confirm && mask > 0)
        Notify(u"Klávesové zkratky ovládají frontu "_s + QueueName(mask));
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
    const bool good = DevicesState == 2 && (LinkState == 0 || LinkState == 2 || LinkState >= 5) &&
                      ScreenProblem.isEmpty();
    TrayWarning = !good;
    const QIcon icon =
        style()->standardIcon(good ? QStyle::SP_ComputerIcon : QStyle::SP_MessageBoxWarning);
    const QString queue = HotKeyQueue > 0 ? QueueName(HotKeyQueue) : QString();
    const QString keys = queue.isEmpty() ? QString() : u"Zkratky: "_s + queue;
    FullHint = keys.isEmpty() ? TrayHint : TrayHint + u"\n"_s + keys;
    if (!ScreenProblem.isEmpty())
        FullHint += u"\n"_s + ScreenProblem;
    if (Tray) {
        Tray->setIcon(icon);
        Tray->setToolTip(FullHint);
    }
    if (TrayStandIn) {
        TrayStandIn->setWindowIcon(icon);
        TrayStandIn->setToolTip(FullHint);
        // A message that stays (the server is away) is the title itself, in full.
        QString title = keys.isEmpty() ? TrayHint : TrayHint + u" – "_s + keys;
        if (!StickyNotice.isEmpty())
            title = StickyNotice;
        TrayStandIn->setWindowTitle(title);
        TrayStandIn->setMinimumWidth(
            qMax(260, TrayStandIn->fontMetrics().horizontalAdvance(title) + 120));
        // Grown for a longer title, it stays inside the desk.
        const QRect desk = DesktopArea();
        const QRect own = TrayStandIn->frameGeometry();
        if (own.right() > desk.right() || own.bottom() > desk.bottom())
            TrayStandIn->move(qMax(desk.left(), own.left() - qMax(0, own.right() - desk.right())),
                              qMax(desk.top(), own.top() - qMax(0, own.bottom() - desk.bottom())));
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
        // The first start: the setup window stands at the left edge, beside the queue windows.
        if (FreshPlaces > 0 && !SetupPlaced && SetupWindow && SetupWindow->isVisible()) {
            SetupPlaced = true;
            const QRect desk = DesktopArea();
            SetupWindow->move(desk.topLeft());
        }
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
    // Every print box state and every queue warning of a text, in order: one answer to "*pX"
    // carries the state of every box.
    for (const auto& m : messages)
        if (m.Letter == 'P' && m.Id >= 0 && m.Id < MaxUnits) {
            Boxes[size_t(m.Id)].Name = m.Text;
            SetPrinterState(m.Id, m.Value);
            SetPaperState(m.Id, m.Value2);
        }
    for (const auto& m : messages)
        if (m.Letter == 'Q')
            QueueWarningRecord(m.Id, m.Value, m.Text);
    // "*pH" goes to the camera window.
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
                SetHotKeyQueue(e.Mask, false);
        }
    }
    // A queue that a later list no longer holds cannot be the hot keys' queue any more.
    if (HotKeyQueue > 0 && QueueName(HotKeyQueue).isEmpty())
        SetHotKeyQueue(-1, false);
    // Every list brings the move menus in line with the queues (added, renamed, deleted).
    for (TFormClient* c : Clients)
        c->BuildMoveMenus();
    if (Clients.size() == 1) {
        ActionAll->setEnabled(false);
        Clients.first()->AskContents();
        if (!entries.isEmpty())
            SetHotKeyQueue(entries.last().Mask, false);
    } else {
        ActionAll->setEnabled(entries.size() >= 2);
        if (first && entries.size() >= 2) {
            CreateFormClient(AllMask, u"Všechny"_s, true);
            if (HotKeyQueue < 0)
                SetHotKeyQueue(entries.last().Mask, false);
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
    UpdateTrayIcon();
}

TFormClient* TFormMainLobrana::CreateFormClient(int mask, const QString& caption,
                                                bool askContents) {
    if (mask == 0)
        return nullptr;
    ++WindowsCreated;
    auto* c = new TFormClient(mask, this);
    Clients.append(c);
    const QRect desk = DesktopArea();
    c->setWindowTitle(TFormClient::TitleFor(caption));
    c->AddQueuePages(mask, askContents);
    c->Arrange();
    const int left = qMax(400, CenteredStart(desk.width(), c->sizeHint().width()));
    c->move(desk.left() + left + 35 * (WindowsCreated - 1),
            desk.top() + 3 + 35 * (WindowsCreated - 1));
    if (!c->RestoreState()) {
        // No saved place (the first start): one under another from the desk's top right
        // corner, then in the next column to the left, above the stand-in's corner and never
        // outside the desk; the setup window goes to the left edge.
        const QSize size = c->frameGeometry().size().expandedTo(c->sizeHint());
        const int reserve = TrayStandIn ? TrayStandIn->frameGeometry().height() + 48 : 0;
        const int perColumn = qMax(1, (desk.height() - reserve) / (size.height() + 8));
        const int row = FreshPlaces % perColumn;
        const int column = FreshPlaces / perColumn;
        ++FreshPlaces;
        const int x = desk.right() + 1 - (column + 1) * (size.width() + 8);
        const int y = desk.top() + 3 + row * (size.height() + 8);
        c->move(qMax(desk.left(), x), qMin(y, qMax(desk.top(), desk.bottom() - size.height())));
    }
    c->MarkHotKeyQueue(HotKeyQueue);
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
    BringBack(c);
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
                SetHotKeyQueue(e.Mask, true);
        return;
    }
    if (HotKeyQueue <= 0) {
        const QString modifiers = HotKeyNames::ModifierNames(THotKeys::Read().Shifts);
        Notify(u"Nejprve vyberte frontu ("_s +
               (modifiers.isEmpty() ? QString() : QString(modifiers).replace(u' ', u'+') + u'+') +
               u"F1…)"_s);
        return;
    }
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
    auto hideAndMark = [](TFormPrinterStatus* window, bool& marked) {
        if (window && (window->isVisible() || marked)) {
            window->hide();
            marked = true;
        } else {
            marked = false;
        }
    };
    hideAndMark(PrinterWindow.get(), PrinterMarked);
    hideAndMark(QueuesWindow.get(), QueuesMarked);
    ZobrazitFrontu->menuAction()->setEnabled(false);
    StavTiskarny->setEnabled(false);
    // A link that was made is lost: the operator is told why the windows vanish at once, and
    // the message stays until the server is back.
    if (LinkState == 2)
        Notify(u"Spojení se serverem přerušeno – obnovuji…"_s, 0);
}

void TFormMainLobrana::RestoreWindows(bool wasConnected) {
    ZobrazitFrontu->menuAction()->setEnabled(true);
    StavTiskarny->setEnabled(true);
    if (!wasConnected)
        return;
    for (auto [window, marked] : {std::pair{PrinterWindow.get(), &PrinterMarked},
                                  std::pair{QueuesWindow.get(), &QueuesMarked}}) {
        if (window && *marked)
            window->show();
        *marked = false;
    }
    for (TFormClient* c : Clients) {
        c->AskContents();
        c->ShowIfMarked();
    }
    StickyNotice.clear();
    Notify(u"Spojení se serverem obnoveno"_s);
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
    Boxes = {};
    Warnings = {};
    WriteWarnings = {};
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

TFrameClientAlert* TFormMainLobrana::PaperAlert(bool out) const {
    // The paper rows hold the same settings in every settings window.
    TFormClient* settings = FindQueueSettings(-1);
    if (!settings)
        return nullptr;
    return out ? settings->AlertPaperOut : settings->AlertPaperLow;
}

void TFormMainLobrana::SetPrinterState(int b, quint8 state) {
    if (b < 0 || b >= MaxUnits)
        return;
    TPrintBoxState& box = Boxes[size_t(b)];
    if (box.Printer == state && box.Known)
        return;
    box.Known = true;
    const quint8 old = box.Printer;
    box.Printer = state;
    const bool visible = PrinterWindow && PrinterWindow->isVisible();
    if (visible || state >= 2 || (state == 0 && box.PaperLowPending && old == 1)) {
        if (box.PaperLowPending) {
            // The paper ran low while a ticket was printing: now that it stopped, say so once.
            box.PaperLowPending = false;
            TFrameClientAlert* row = PaperAlert(false);
            if (row)
                row->PlayWarning();
            // The row's "Zobrazit" decides about the paper warning only: an open window still
            // follows the state, and a printer fault is still shown.
            if (!row || row->Shown() || visible || state >= 2)
                ZobrazPrinterExecute(false);
        } else {
            ZobrazPrinterExecute(false);
        }
    }
    // A test ticket ended with enough paper: a window that opened by itself goes away.
    if (visible && box.Paper == 1 && PrinterWindow && PrinterWindow->SelfOpened && old == 2 &&
        state == 0)
        SkryjPrinter();
}

void TFormMainLobrana::SetPaperState(int b, quint8 state) {
    if (b < 0 || b >= MaxUnits)
        return;
    TPrintBoxState& box = Boxes[size_t(b)];
    if (box.Paper == state && box.Known)
        return;
    box.Known = true;
    box.Paper = state;
    if (state == 3)
        if (TFrameClientAlert* row = PaperAlert(true))
            row->PlayWarning();
    // Running low while printing: the warning waits until the printer stops; otherwise it is
    // given now, shown when its row's "Zobrazit" is checked.
    bool paperLowShown = false;
    if (state == 2 && box.Printer == 1) {
        box.PaperLowPending = true;
    } else if (state == 2) {
        TFrameClientAlert* row = PaperAlert(false);
        if (row)
            row->PlayWarning();
        paperLowShown = !row || row->Shown();
    }
    if ((PrinterWindow && PrinterWindow->isVisible()) || state == 3 || paperLowShown)
        ZobrazPrinterExecute(false);
}

void TFormMainLobrana::OpenManualTopic(const QString& name) {
    ManualTopic = name;
    Manual()->OpenTopic(name);
}

void TFormMainLobrana::StatusFrameClicked() {
    if (ManualUsed)
        Manual()->OpenTopic(ManualTopic);
}

namespace {

// The manual's topic for a print box's paper or printer state, and whether it is serious
// enough that a lesser one may not replace it; an empty name for none.
struct TTopic {
    QString Name;
    bool Hold = false;
};

TTopic PaperTopic(quint8 paper) {
    if (paper == 2)
        return {u"Obstarejte si další roli papíru"_s, false};
    if (paper == 3)
        return {u"Vložení nového papíru"_s, true};
    return {};
}

TTopic PrinterTopic(quint8 printer) {
    switch (printer) {
    case 3:
        return {u"Tiskárna je nedostupná"_s, true};
    case 4:
        return {u"Tiskárna je přehřátá"_s, true};
    case 5:
        return {u"Ořezávač papíru se zasekl"_s, false};
    case 6:
        return {u"Hlava tiskárny je zvednutá"_s, true};
    case 7: // the box is not connected: its printer is out of reach until it answers again
        return {u"Tiskárna je nedostupná"_s, false};
    default:
        return {};
    }
}

} // namespace

void TFormMainLobrana::ZobrazPrinterExecute(bool fromMenu) {
    IManualTopics& manual = *Manual();
    ManualUsed = true;
    const bool manualWasVisible = manual.IsShown();

    bool selfOpened = !fromMenu;
    std::optional<QPoint> at;
    if (PrinterWindow) {
        // The new window keeps the old one's bottom edge.
        const QRect old = PrinterWindow->frameGeometry();
        at = QPoint(old.left(),
                    old.top() + (PrinterWindow->FrameCount() - 1) * TPrinterFrame::FrameHeight);
        selfOpened = selfOpened && PrinterWindow->SelfOpened;
        PrinterWindow.reset();
    }
    auto window = std::make_unique<TFormPrinterStatus>();
    connect(window.get(), &TFormPrinterStatus::FrameClicked, this,
            &TFormMainLobrana::StatusFrameClicked);
    window->SelfOpened = selfOpened;
    if (!at) {
        const QRect desk = DesktopArea();
        const QSize size = window->frameGeometry().size();
        at = QPoint(CenteredStartIn(desk.left(), desk.width(), size.width()),
                    desk.top() + qMax(0, (desk.height() - 2 * size.height()) / 2));
    }
    window->move(*at);

    bool paperProblem = false;
    bool printerProblem = false;
    bool testing = false;
    int used = 0;
    for (int b = 0; b < MaxUnits; ++b) {
        const TPrintBoxState& box = Boxes[size_t(b)];
        if (!box.Known)
            continue;
        TPrinterFrame* frame = used == 0 ? window->Printer : window->AddFrame(b);
        frame->Tag = b;
        ++used;
        frame->ShowPrinterState(box.Printer);
        frame->ShowPaperState(box.Paper);
        frame->ShowName(box.Name);
        paperProblem = paperProblem || box.Paper == 2 || box.Paper == 3;
        printerProblem = printerProblem || (box.Printer >= 2 && box.Printer <= 7);
        testing = testing || box.Printer == 2;
        // While a serious topic is on show, a lesser one does not replace it.
        for (const TTopic& topic : {PaperTopic(box.Paper), PrinterTopic(box.Printer)})
            if (!topic.Name.isEmpty() && !manual.HoldTopic()) {
                OpenManualTopic(topic.Name);
                manual.SetHoldTopic(topic.Hold);
            }
    }
    // A test ticket follows a repaired fault.
    if (manual.HoldTopic() && testing)
        manual.SetHoldTopic(false);
    const bool closeManual = !manual.HoldTopic() && !paperProblem && !printerProblem;
    if (closeManual)
        OpenManualTopic({});
    if (used == 1)
        window->Printer->ShowName({});
    PrinterWindow = std::move(window);
    PrinterMarked = false;
    PrinterWindow->show();
    KeepStandInFree(PrinterWindow.get());
    if (!closeManual && !manualWasVisible) {
        // Beside the status window (its frame is known once shown), bottom edges level.
        const QRect status = PrinterWindow->frameGeometry();
        const QRect own = manual.FrameRect();
        manual.MoveFrameTo(QPoint(qMax(0, status.left() - own.width()),
                                  qMax(0, status.top() + status.height() - own.height())));
    }
}

void TFormMainLobrana::SkryjPrinter() {
    if (PrinterWindow)
        PrinterWindow->hide();
}

void TFormMainLobrana::QueueWarningRecord(int queue, quint8 kind, const QString& text) {
    if (queue < 0 || queue >= MaxUnits)
        return;
    TFormClient* settings = FindQueueSettings(1 << queue);
    if (!settings)
        return;
    if (kind == StationMessage::QueueWriteFailed) {
        WriteWarnings[size_t(queue)] = text;
        ZobrazQueuesExecute();
        return;
    }
    if (kind == 0) {
        Warnings[size_t(queue)] = 0;
        ZobrazQueuesExecute();
        return;
    }
    if (kind > 3)
        return;
    TFrameClientAlert* rows[] = {settings->AlertNewIntoEmpty, settings->AlertNewUrgent,
                                 settings->AlertTimeOverFull};
    TFrameClientAlert* row = rows[kind - 1];
    row->PlayWarning();
    if (row->Shown()) {
        Warnings[size_t(queue)] = kind;
        ZobrazQueuesExecute();
    }
}

void TFormMainLobrana::ZobrazQueuesExecute() {
    std::optional<QPoint> at;
    if (QueuesWindow) {
        at = QueuesWindow->pos();
        QueuesWindow.reset();
    }
    QueuesMarked = false;
    if (std::all_of(Warnings.cbegin(), Warnings.cend(), [](quint8 w) { return w == 0; }) &&
        std::all_of(WriteWarnings.cbegin(), WriteWarnings.cend(),
                    [](const QString& w) { return w.isEmpty(); }))
        return;
    auto window = std::make_unique<TFormPrinterStatus>();
    window->SetMode(1);
    connect(window.get(), &TFormPrinterStatus::ClosedByUser, this,
            &TFormMainLobrana::CloseQueuesStatus);
    // A click on a queue's entry shows that queue's operator window.
    connect(window.get(), &TFormPrinterStatus::FrameClicked, this, [this](TPrinterFrame* frame) {
        if (frame && frame->Tag > 0 && frame->Tag < MaxUnits)
            ShowQueue(1 << frame->Tag);
    });
    if (!at) {
        const QRect desk = DesktopArea();
        at = QPoint(CenteredStartIn(desk.left(), desk.width(), window->frameGeometry().width()),
                    desk.top() + desk.height() / 2);
    }
    window->move(*at);
    int used = 0;
    for (int q = 0; q < MaxUnits; ++q) {
        const quint8 warning = Warnings[size_t(q)];
        const QString& writeWarning = WriteWarnings[size_t(q)];
        if (warning == 0 && writeWarning.isEmpty())
            continue;
        TPrinterFrame* frame = used == 0 ? window->Printer : window->AddFrame(q);
        frame->Tag = q;
        ++used;
        frame->ShowQueueWarning(warning);
        if (!writeWarning.isEmpty()) {
            // A file that cannot be written outweighs the other warnings: the fault's look.
            frame->ShowPrinterState(3);
            frame->LabelPaperRoll->setText(writeWarning);
        }
        // A queue that a later list no longer holds is named by its number.
        QString name = QString::number(q);
        for (const TQueueEntry& e : Queues)
            if (e.Mask == 1 << q)
                name = e.Name;
        frame->ShowName(name);
    }
    QueuesWindow = std::move(window);
    QueuesWindow->show();
    KeepStandInFree(QueuesWindow.get());
}

void TFormMainLobrana::CloseQueuesStatus() {
    Warnings = {};
    WriteWarnings = {};
}
