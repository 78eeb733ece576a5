// The server's event lines: one per event a surgery looks for, and few on a busy day.

#include "screenkit.h"

#include "app/eventlog.h"
#include "engine/stationmessage.h"

using namespace Qt::StringLiterals;
using namespace ScreenKit;

namespace {

// Every message caught while Capture is installed, in order, prefixed "W " for warnings and "I "
// for all other kinds.
QStringList Lines;

// As the Qt message handler it only collects lines, so nothing is printed while it is installed.
void Capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
    Lines << (type == QtWarningMsg ? u"W "_s : u"I "_s) + text;
}

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT
private slots:
    void limiterKeepsBurstsAndCountsTheRest() {
        TRateLimiter limiter;
        int suppressed = -1;
        // Burst calls for kind "a" within one window pass; the next two are refused and counted,
        // another kind is not held back, and once WindowMs has passed since the first call "a"
        // passes again with suppressed set to the 2 refused calls.
        for (int i = 0; i < TRateLimiter::Burst; ++i)
            QVERIFY(limiter.Allow(u"a"_s, 1000 + i, &suppressed));
        QVERIFY(!limiter.Allow(u"a"_s, 2000, &suppressed));
        QVERIFY(!limiter.Allow(u"a"_s, 3000, &suppressed));
        QVERIFY(limiter.Allow(u"b"_s, 3000, &suppressed)); // another kind has its own
        QVERIFY(limiter.Allow(u"a"_s, 1000 + TRateLimiter::WindowMs, &suppressed));
        QCOMPARE(suppressed, 2);
    }

    // Printer and paper states, the waiting room's state and stations, each once per change;
    // printing a ticket is no event.
    void eventsOfTheDay() {
        TTestEnv env;
        TComputer c(1);
        TEventLog log(c.Tree);
        Lines.clear();
        qInstallMessageHandler(Capture);
        using StationMessage::PrintBoxState;
        // Of these four print box states only two lines are expected, and the repeated "*pM0"
        // below gives only one.
        c.Tree.Distribute(PrintBoxState(1, u"Vchod"_s, 0, 1));
        c.Tree.Distribute(PrintBoxState(1, u"Vchod"_s, 1, 1));
        c.Tree.Distribute(PrintBoxState(1, u"Vchod"_s, 0, 1));
        c.Tree.Distribute(PrintBoxState(1, u"Vchod"_s, 3, 3));
        c.Run("*pM0");
        c.Run("*pM0");
        QTcpSocket station;
        station.connectToHost(QHostAddress::LocalHost, quint16(c.Tree.ConnectNode->Port));
        QVERIFY(TScreenClient::Wait([&] { return c.Tree.ConnectNode->StationCount() == 1; }));
        // Polling once the station joined yields the join line before the bad command is sent.
        log.Poll();
        station.write("*pZ999");
        QVERIFY(TScreenClient::Wait([&] {
            log.Poll();
            return Lines.join(u'\n').contains(u"malformed"_s) ||
                   Lines.join(u'\n').contains(u"refused or failed"_s);
        }));
        // Restored before comparing, so a failed comparison prints as usual.
        qInstallMessageHandler(nullptr);
        QCOMPARE(Lines.mid(0, 4),
                 (QStringList{u"I Lobrana: print box 001 \"Vchod\": printer ready, paper enough"_s,
                              u"W Lobrana: print box 001 \"Vchod\": printer unavailable, paper "
                              "out"_s,
                              u"I Lobrana: waiting room closed"_s,
                              u"I Lobrana: a station joined, 1 connected"_s}));
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
