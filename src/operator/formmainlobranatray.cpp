#include "operator/formmainlobrana.h"

#include "engine/connectnode.h"
#include "engine/stationmessage.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The tray: its menu, the icon and hint that tell the link and device state, the operator's
// notices, and the small stand-in window where the desktop has no tray.

void TFormMainLobrana::BuildTrayMenu() {
    TrayMenu = new QMenu(this);
    // The queue submenu starts disabled and holds only a separator and "Všechny", which shows the
    // queue for AllMask.
    ZobrazitFrontu = TrayMenu->addMenu(style()->standardIcon(QStyle::SP_FileDialogListView),
                                       u"Zobrazit frontu"_s);
    ZobrazitFrontu->menuAction()->setEnabled(false);
    ZobrazitFrontu->addSeparator();
    ActionAll = ZobrazitFrontu->addAction(u"Všechny"_s);
    connect(ActionAll, &QAction::triggered, this, [this] { ShowQueue(AllMask); });
    StavTiskarny = TrayMenu->addAction(u"Stav tiskárny"_s);
    // Starts disabled, as the queue submenu does.
    StavTiskarny->setEnabled(false);
    connect(StavTiskarny, &QAction::triggered, this, [this] { ZobrazPrinterExecute(true); });
    PrehledProvozu = TrayMenu->addAction(u"Přehled provozu"_s);
    // The history and setup items call their callbacks only when they are set, so an unset
    // callback leaves the item doing nothing.
    connect(PrehledProvozu, &QAction::triggered, this, [this] {
        if (ShowHistory)
            ShowHistory();
    });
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
    // These two items do not change the open state here; they send SetOpened to the engine.
    // "Otevření Lobrany" starts disabled.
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
}

void TFormMainLobrana::CreateTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        Tray = new QSystemTrayIcon(this);
        Tray->setContextMenu(TrayMenu);
        connect(Tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A plain click or a double click pops up the same context menu at the cursor,
                    // so the menu does not need the right button.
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
    // The notice label stays hidden until UpdateStandInLine has text for it.
    StandInNotice = new QLabel(TrayStandIn);
    StandInNotice->setWordWrap(true);
    StandInNotice->hide();
    layout->addWidget(StandInNotice);
    // With delete-on-close off, a close that does go through (once an end is requested) only hides
    // the window and does not delete it.
    TrayStandIn->setAttribute(Qt::WA_DeleteOnClose, false);
    // Its close button only minimises it: the menu must stay reachable while the program runs.
    TrayStandIn->installEventFilter(this);
    // Where a tray would be: the desk's bottom right corner, clear of the windows that open in
    // the middle.
    TrayStandIn->setMinimumWidth(260);
    // The size is fixed before width() and height() are read, so the corner position uses the real
    // size.
    TrayStandIn->adjustSize();
    const QRect desk = DesktopArea();
    // With a desk right edge of 1919 and a width of 260, x is 1919 - 260 - 8 = 1651. The window's
    // bottom edge sits 40 px above the desk's bottom.
    TrayStandIn->move(desk.right() - TrayStandIn->width() - 8,
                      desk.bottom() - TrayStandIn->height() - 40);
    TrayStandIn->show();
}

// A positive time makes a timed notice: ShortNotice is set, the timer starts and the balloon lasts
// that long. Zero or less makes a sticky notice: StickyNotice is set, ShortNotice is emptied, the
// timer stops and the balloon lasts 60000 ms. A timed notice never clears StickyNotice; only a
// later sticky call replaces it, even one with empty text. LastNotice keeps the text of either
// kind.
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

// Nothing happens in tray mode. A timed notice wins over a sticky one, and a sticky one wins over
// ScreenProblem. The label hides when all three are empty, and adjustSize lets the window shrink
// back.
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

// Same text: returns without redrawing. Empty text clears the problem, so the icon can turn good
// again.
void TFormMainLobrana::SetScreenProblem(const QString& text) {
    if (text == ScreenProblem)
        return;
    ScreenProblem = text;
    UpdateStandInLine();
    UpdateTrayIcon();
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

// Unknown state values get the bare "Lobrana".
QString TFormMainLobrana::LinkStateHint(int state) {
    switch (state) {
    case TConnectNode::Starting:
        return u"Lobrana se startuje..."_s;
    case TConnectNode::Searching:
        return u"Lobrana hledá server..."_s;
    case TConnectNode::Connected:
        return u"Lobrana je připojena k serveru"_s;
    case TConnectNode::ServerNotFound:
        return u"Lobrana nenalezla server"_s;
    case TConnectNode::PortFailed:
        return u"Lobrana nemůže otevřít port"_s;
    case TConnectNode::ServerRunning:
        return u"Server lobrany je spuštěn"_s;
    case TConnectNode::Stopping:
        return u"Lobrana se ukončuje..."_s;
    case TConnectNode::Single:
        return u"Lobrana běží"_s;
    default:
        return u"Lobrana"_s;
    }
}

// The hint reports the link only when DevicesState is 2; otherwise it reports the devices. The
// icon is good only when the devices are at 2, the link is Starting, Connected or any value at or
// above ServerRunning, and there is no screen problem. Anything else gives the warning icon and
// sets TrayWarning.
void TFormMainLobrana::UpdateTrayIcon() {
    TrayHint = DevicesState == 2 ? LinkStateHint(LinkState) : u"Skříňka či displej nepřipojeny"_s;
    const bool good =
        DevicesState == 2 &&
        (LinkState == TConnectNode::Starting || LinkState == TConnectNode::Connected ||
         LinkState >= TConnectNode::ServerRunning) &&
        ScreenProblem.isEmpty();
    TrayWarning = !good;
    const QIcon icon =
        style()->standardIcon(good ? QStyle::SP_ComputerIcon : QStyle::SP_MessageBoxWarning);
    // A HotKeyQueue above 0 adds a "Zkratky: " line with that queue's name; an empty name adds
    // nothing.
    const QString queue = HotKeyQueue > 0 ? QueueName(HotKeyQueue) : QString();
    const QString keys = queue.isEmpty() ? QString() : u"Zkratky: "_s + queue;
    FullHint = keys.isEmpty() ? TrayHint : TrayHint + u"\n"_s + keys;
    // The screen problem always goes last in the tooltip.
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
        // A sticky notice takes the whole title in place of the hint and keys.
        if (!StickyNotice.isEmpty())
            title = StickyNotice;
        TrayStandIn->setWindowTitle(title);
        // The minimum width follows the title: a 300 px title gives 420, and any title under 140
        // px leaves 260.
        TrayStandIn->setMinimumWidth(
            qMax(260, TrayStandIn->fontMetrics().horizontalAdvance(title) + 120));
        // Grown for a longer title, it stays inside the desk.
        const QRect desk = DesktopArea();
        const QRect own = TrayStandIn->frameGeometry();
        // Example: desk right 1919, frame right 2000. The window moves 81 px left, but never past
        // the desk's left edge; the bottom is treated the same way against the desk's top.
        if (own.right() > desk.right() || own.bottom() > desk.bottom())
            TrayStandIn->move(qMax(desk.left(), own.left() - qMax(0, own.right() - desk.right())),
                              qMax(desk.top(), own.top() - qMax(0, own.bottom() - desk.bottom())));
    }
}

// An unchanged state returns early, so repeated reports of the same state do not redraw.
void TFormMainLobrana::SetLinkState(int state) {
    if (state == LinkState)
        return;
    LinkState = state;
    UpdateTrayIcon();
}

// Same rule as SetLinkState: only a change redraws the icon and hints.
void TFormMainLobrana::SetDevicesState(int state) {
    if (state == DevicesState)
        return;
    DevicesState = state;
    UpdateTrayIcon();
}
