#include "operator/formmainlobrana.h"

#include "engine/candidate.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "operator/formprinterstatus.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

// The window's own job: it takes every state text of this computer and hands each part to the
// part of the window that acts on it (tray, queue windows, status windows); commands go to the
// engine through SendToEngine. The other jobs live in the formmainlobrana*.cpp files beside it.

TFormMainLobrana::TFormMainLobrana(TSetupTree* tree, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Tree(tree) {
    BuildProgress();
    BuildTrayMenu();
    CreateTray();
    UpdateTrayIcon();
    CreateHotKeys();
}

TFormMainLobrana::~TFormMainLobrana() {
    ShutdownWork();
    const QList<TFormClient*> clients = Clients;
    Clients.clear();
    qDeleteAll(clients);
    qDeleteAll(Settings);
    delete TrayStandIn;
}

QRect TFormMainLobrana::DesktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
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
