/*
 * Drives both the start and the shut-down with one 100 ms timer and a small progress window.
 * BeginStart shows the window and starts the timer. While Starting is set, each tick moves the
 * bar, and the tick after the bar is full runs the start's work and hides the window. Shut-down
 * first runs ShutdownWork once, which switches the window to a twenty-step bar. The same timer
 * then counts those steps before the event loop is ended.
 */
#include "operator/formmainlobrana.h"

#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "operator/globalhotkeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Start and end: the progress window that counts the start, the start's work, and the
// shut-down with the time the print boxes get for their final commands.

void TFormMainLobrana::BuildProgress() {
    setWindowTitle(u"Lobrana se startuje..."_s);
    auto* progressLayout = new QVBoxLayout(this);
    progressLayout->setContentsMargins(4, 4, 4, 4);
    Progress = new QProgressBar(this);
    Progress->setTextVisible(false);
    Progress->setMaximum(5);
    Progress->setValue(0);
    progressLayout->addWidget(Progress);
    setFixedSize(200, 33);
    // OnStopTimer routes each tick to the start or the end step depending on Starting.
    StopTimer.setInterval(100);
    connect(&StopTimer, &QTimer::timeout, this, &TFormMainLobrana::OnStopTimer);
}

void TFormMainLobrana::BeginStart() {
    UpdateTrayIcon();
    const QRect desk = DesktopArea();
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

// With a maximum of 5, ticks one to five fill the bar, and the sixth tick (about 600 ms after
// BeginStart) passes this check and runs the start.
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
    // Setting ShutdownDone makes any later ShutdownWork call return at once, so this instance
    // saves no window states and shows no closing progress.
    if (StartWork && !StartWork()) {
        // Another instance runs: it was told to show its windows; this one ends quietly.
        ShutdownDone = true;
        EndApplication();
        return;
    }
    hide();
}

// Returns false when the font file is missing or the font database refuses it; the start ignores
// the result.
bool TFormMainLobrana::InstallFont() {
    const QString path = AbsoluteFromProgram(u"Font/Out Line Font.ttf"_s);
    if (!QFile::exists(path))
        return false;
    return QFontDatabase::addApplicationFont(path) >= 0;
}

void TFormMainLobrana::KonecAplikaceExecute() {
    // Once ZakoncovaciInformace has cleared Starting, an active timer means the countdown is
    // running, so a repeated request does nothing.
    if (StopTimer.isActive() && !Starting)
        return; // already counting down to the end
    ShutdownWork();
    // Without a print-boxes node there is nothing to wait for, so the program ends at once instead
    // of counting down.
    if (!Tree || !Tree->PrintBoxesNode) {
        EndApplication();
        return;
    }
    // TimerTag was reset to 0 and the maximum set to 20, so the program ends on the 21st tick,
    // about 2.1 s later.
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
    // Guards against running twice, for example when a bus end message and the menu both ask to
    // end.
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

// Only a computer whose link node reports the Station type closes here; other types keep running.
void TFormMainLobrana::QuitIfStation() {
    if (Tree && Tree->ConnectNode && Tree->ConnectNode->ComputerType == TConnectNode::Station) {
        ShutdownWork();
        EndApplication();
    }
}
