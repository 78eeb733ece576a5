/*
 * Turns the engine's state messages and a once-a-second poll of the link into log lines, and
 * writes log output for the systemd journal when JOURNAL_STREAM is set. TEventLog keeps the last
 * seen values (the open flag, each box's printer and paper state, the station count, the link
 * error count and the malformed-message total) and logs only changes. Every line passes
 * TRateLimiter under its kind, so a flapping state cannot flood the log. The state listener is
 * attached at once and again on each TreeBuilt, so a rebuilt tree's ConnectNode also reports.
 */
#include "app/eventlog.h"

#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QDateTime>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void JournalHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // syslog priorities: 2 critical, 3 error, 4 warning, 6 info, 7 debug.
    int priority = 6;
    switch (type) {
    case QtDebugMsg:
        priority = 7;
        break;
    case QtInfoMsg:
        priority = 6;
        break;
    case QtWarningMsg:
        priority = 4;
        break;
    case QtCriticalMsg:
        priority = 3;
        break;
    case QtFatalMsg:
        priority = 2;
        break;
    }
    QByteArray text = message.toUtf8();
    // One journal entry per line.
    text.replace('\n', ' ');
    // The "<n>" prefix is how the journal reads a priority from stderr; flushing sends each line
    // at once.
    std::fprintf(stderr, "<%d>%s\n", priority, text.constData());
    std::fflush(stderr);
}

} // namespace

void InstallJournalLog() {
    if (qEnvironmentVariableIsSet("JOURNAL_STREAM"))
        qInstallMessageHandler(JournalHandler);
}

// Windows are fixed, one per kind. When WindowMs has passed since the window started, a new one
// starts at nowMs and the count refused in the old one comes back through suppressed. For example,
// with a Burst of 3, the fourth call in a window is refused, and the first call after the window
// reports 1.
bool TRateLimiter::Allow(const QString& kind, qint64 nowMs, int* suppressed) {
    TWindow& w = Windows[kind];
    *suppressed = 0;
    if (nowMs - w.Start >= WindowMs) {
        *suppressed = w.Suppressed;
        w = TWindow{nowMs, 0, 0};
    }
    if (w.Count >= Burst) {
        ++w.Suppressed;
        return false;
    }
    ++w.Count;
    return true;
}

TEventLog::TEventLog(TSetupTree& tree, QObject* parent) : QObject(parent), Tree(tree) {
    Listener = std::make_shared<TConnectNode::TStateListener>(
        [this](const QByteArray& text) { OnState(text); });
    connect(&Tree, &TSetupTree::TreeBuilt, this, &TEventLog::Attach);
    Attach();
    PollTimer.setInterval(1000);
    connect(&PollTimer, &QTimer::timeout, this, &TEventLog::Poll);
    PollTimer.start();
}

void TEventLog::Attach() {
    if (Tree.ConnectNode)
        Tree.ConnectNode->AddStateListener(Listener);
}

void TEventLog::Log(const QString& kind, const QString& text, bool warning) {
    int suppressed = 0;
    const bool allowed = Limiter.Allow(kind, QDateTime::currentMSecsSinceEpoch(), &suppressed);
    // suppressed is nonzero only when this call opened a new window, so the summary line comes
    // just before that window's first line.
    if (suppressed > 0)
        qInfo("Lobrana: %d more lines of \"%s\" were left out", suppressed, qPrintable(kind));
    if (!allowed)
        return;
    if (warning)
        qWarning("Lobrana: %s", qPrintable(text));
    else
        qInfo("Lobrana: %s", qPrintable(text));
}

void TEventLog::OnState(const QByteArray& text) {
    for (const StationMessage::TStateMessage& m : StationMessage::ReadStateMessages(text)) {
        if (m.Letter == 'M' && m.Value != Open) {
            Open = m.Value;
            Log(u"open"_s, Open ? u"waiting room opened"_s : u"waiting room closed"_s);
        } else if (m.Letter == 'P') {
            // Printing a ticket is no event: the printer counts as ready meanwhile.
            const int printer = m.Value >= StationMessage::PrinterUnavailable
                                    ? int(m.Value)
                                    : StationMessage::PrinterReady;
            const QPair<int, int> states(printer, m.Value2);
            // An unseen box gets {-1, -1}, so its first state is always logged.
            const QPair<int, int> before = Printers.value(m.Id, {-1, -1});
            if (before == states)
                continue;
            Printers.insert(m.Id, states);
            static const char* const printerTexts[] = {"ready",      "",
                                                       "",           "unavailable",
                                                       "overheated", "cutter jammed",
                                                       "head up",    "box not connected"};
            static const char* const paperTexts[] = {"undetermined", "enough", "running low",
                                                     "out"};
            // A printer back from a fault or a lost box says so.
            const QString printerText =
                printer == StationMessage::PrinterReady &&
                        before.first >= StationMessage::PrinterUnavailable
                    ? u"ready again"_s
                    : QString::fromLatin1(printer < 8 ? printerTexts[printer] : "unknown");
            const QString paperText =
                QString::fromLatin1(m.Value2 < 4 ? paperTexts[m.Value2] : "unknown");
            // A box lost or back is counted apart: a busy printer must not hide it.
            const bool box = printer == StationMessage::PrinterBoxLost ||
                             before.first == StationMessage::PrinterBoxLost;
            Log((box ? u"box "_s : u"printer "_s) + PadNumber3(m.Id),
                u"print box %1 \"%2\": printer %3, paper %4"_s.arg(PadNumber3(m.Id), m.Text,
                                                                   printerText, paperText),
                printer != StationMessage::PrinterReady || m.Value2 >= StationMessage::PaperLow);
        }
    }
}

void TEventLog::Poll() {
    const TConnectNode* link = Tree.ConnectNode;
    if (!link)
        return;
    // Each poll compares against the value kept from the last poll. For example, if ErrorCount
    // rises from 5 to 8, the line reads "3 station connections refused or failed".
    const int stations = link->StationCount();
    if (stations != Stations)
        Log(u"stations"_s, (stations > Stations ? u"a station joined, %1 connected"_s
                                                : u"a station left, %1 connected"_s)
                               .arg(stations));
    Stations = stations;
    if (link->ErrorCount > Errors)
        Log(u"link errors"_s,
            u"%1 station connections refused or failed"_s.arg(link->ErrorCount - Errors), true);
    Errors = link->ErrorCount;
    const StationMessage::TCounters& counters = StationMessage::Counters();
    // The counters are running totals, and Malformed keeps the last total seen, so only the newly
    // refused messages are counted in the line.
    const int malformed = counters.MalformedCommands + counters.MalformedStates;
    if (malformed > Malformed)
        Log(u"malformed"_s, u"%1 malformed messages refused"_s.arg(malformed - Malformed), true);
    Malformed = malformed;
}
