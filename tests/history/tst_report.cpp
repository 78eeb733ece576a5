// lobrana-report over a day of the real server: lobrana-server with its print box on
// lobrana-devsim and a station over TCP; presses, a call done, a not-come, a delete, a move to
// the other queue, a kill -9 in the middle and a start again. Every candidate is listed once with
// its final state; the note set on one is in no row and no file of the history.
#include "support/programs.h"
#include "support/testenv.h"

#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "store/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDoctor = 2; // the mask of queue 001
constexpr int kNurse = 4;  // of queue 002

QProcessEnvironment NoDesktop() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"none-such"_s);
    return env;
}

struct TRun {
    int Code = -1;
    QByteArray Out, Err;
};

TRun Report(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("LOBRANA_REPORT"), QStringList{u"--config"_s, u"Srv"_s} + args);
    TRun run;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = p.exitCode();
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    return run;
}

// A CSV of semicolon-separated fields with quotes (a quote doubled inside them), as a
// spreadsheet reads it: the rows of fields.
QList<QStringList> ParseCsv(const QByteArray& bytes) {
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(bytes);
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    return rows;
}

class TServer {
public:
    TServer() {
        Process.Process.setProcessEnvironment(NoDesktop());
        Process.Program = qEnvironmentVariable("LOBRANA_SERVER");
        Process.Args = {u"Srv"_s};
    }
    ~TServer() {
        if (Process.Process.state() != QProcess::NotRunning) {
            Process.Process.kill();
            Process.Process.waitForFinished(10000);
        }
    }
    bool Stop(int signal) {
        ::kill(pid_t(Process.Process.processId()), signal);
        return Process.Process.waitForFinished(15000);
    }
    THeadlessServer Process;
};

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void dayWithAKill() {
        TTestEnv env;
        {
            // The first start makes the first-run queues and buttons.
            TServer first;
            QVERIFY(first.Process.Start());
            QVERIFY2(QTest::qWaitFor(
                         [&] { return first.Process.Log.contains("waiting room opened"); }, 20000),
                     first.Process.Log.constData());
            QVERIFY(first.Stop(SIGTERM));
        }
        const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
        TDevsimProcess devsim(link, QDir(env.Path()).filePath(u"tickets"_s));
        QVERIFY(devsim.Process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));
        const quint16 port = FreePort();
        // Short calls (5 s), and one call only before a not-come is final.
        QVERIFY(WriteServerConfiguration(port, link, [](TRegistry& reg) {
            return reg.OpenKey(RootKeyPath(0) + u"\\Queues"_s, false) &&
                   reg.WriteInteger(u"Invitation"_s, 50) &&
                   reg.OpenKey(RootKeyPath(0) + u"\\Queues\\001"_s, false) &&
                   reg.WriteInteger(u"Repeat Time"_s, 0);
        }));

        auto server = std::make_unique<TServer>();
        QVERIFY(server->Process.Start());
        QVERIFY2(QTest::qWaitFor([&] { return !devsim.Find(u"setup"_s, 0).isEmpty(); }, 15000),
                 server->Process.Log.constData());
        auto station = std::make_unique<TSetupTree>();
        TStationOperator op;
        StartStation(*station, &op, port);
        QVERIFY(QTest::qWaitFor(
            [&] { return station->ConnectNode->LinkState == TConnectNode::Connected; }, 10000));

        // Four presses: 100-103 in the doctor's queue; a note on 101.
        for (int i = 1; i <= 4; ++i) {
            devsim.Send(u"press 0"_s);
            QVERIFY2(QTest::qWaitFor([&] { return devsim.Tickets().size() == i; }, 10000),
                     qPrintable(u"ticket %1: %2"_s.arg(i).arg(devsim.Tickets().size())));
        }
        station->SendToEngine(StationMessage::SetNote(kDoctor, 101, u"Tajné XQZW"_s));
        // 100 is called and done.
        station->SendToEngine(StationMessage::CallNext(kDoctor));
        QVERIFY(
            QTest::qWaitFor([&] { return op.State(kDoctor, 100) == TCandidate::Calling; }, 10000));
        station->SendToEngine(StationMessage::MarkDone(kDoctor, 100));
        QVERIFY(QTest::qWaitFor([&] { return op.State(kDoctor, 100) == TCandidate::Done; }, 5000));
        // 101 is called, the call runs out, it did not come; 102 is called next.
        station->SendToEngine(StationMessage::CallNext(kDoctor));
        QVERIFY(QTest::qWaitFor([&] { return op.State(kDoctor, 101) == TCandidate::WasCalled; },
                                15000));
        station->SendToEngine(StationMessage::NotCome(kDoctor));
        QVERIFY(
            QTest::qWaitFor([&] { return op.State(kDoctor, 101) == TCandidate::NotCame; }, 5000));
        QVERIFY(
            QTest::qWaitFor([&] { return op.State(kDoctor, 102) == TCandidate::Calling; }, 10000));

        // A power cut in the middle of the call.
        station->Shutdown();
        station->Operator = nullptr;
        station.reset();
        QVERIFY(server->Stop(SIGKILL));
        server = std::make_unique<TServer>();
        QVERIFY(server->Process.Start());
        QVERIFY2(QTest::qWaitFor(
                     [&] { return server->Process.Log.contains("waiting room opened"); }, 20000),
                 server->Process.Log.constData());
        TStationOperator op2;
        station = std::make_unique<TSetupTree>();
        StartStation(*station, &op2, port);
        QVERIFY(QTest::qWaitFor(
            [&] { return station->ConnectNode->LinkState == TConnectNode::Connected; }, 10000));

        // 102 is done, 103 deleted; a new press 104 goes to the nurse.
        station->SendToEngine(StationMessage::MarkDone(kDoctor, 102));
        station->SendToEngine(StationMessage::DeleteCandidate(kDoctor, 103));
        const qsizetype printed = devsim.Tickets().size();
        devsim.Send(u"press 0"_s);
        QVERIFY(QTest::qWaitFor([&] { return devsim.Tickets().size() == printed + 1; }, 10000));
        station->SendToEngine(StationMessage::MoveToQueue(kDoctor, 104, kNurse));
        QVERIFY(
            QTest::qWaitFor([&] { return op2.State(kNurse, 104) == TCandidate::FromOther; }, 5000));
        station->Shutdown();
        station->Operator = nullptr;
        QVERIFY(server->Stop(SIGTERM));

        // Every candidate once, with its final state.
        const TRun csv = Report({});
        QVERIFY2(csv.Code == 0, csv.Err.constData());
        const QList<QStringList> rows = ParseCsv(csv.Out);
        QVERIFY(!rows.isEmpty());
        const QStringList header = rows.first();
        const int number = int(header.indexOf(u"number"_s));
        const int queue = int(header.indexOf(u"queue"_s));
        const int state = int(header.indexOf(u"state"_s));
        const int wait = int(header.indexOf(u"wait_min"_s));
        QVERIFY(number >= 0 && queue >= 0 && state >= 0 && wait >= 0);
        QMap<int, QStringList> byNumber;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).size(), header.size());
            const int n = rows.at(i).at(number).toInt();
            QVERIFY2(!byNumber.contains(n), qPrintable(QString::number(n)));
            byNumber.insert(n, rows.at(i));
        }
        QCOMPARE(byNumber.keys(), (QList<int>{100, 101, 102, 103, 104}));
        const QMap<int, QString> states{{100, TCandidate::StateName(TCandidate::Done)},
                                        {101, TCandidate::StateName(TCandidate::NotCame)},
                                        {102, TCandidate::StateName(TCandidate::Done)},
                                        {103, u"Odstraněn"_s},
                                        {104, TCandidate::StateName(TCandidate::FromOther)}};
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            QCOMPARE(byNumber.value(it.key()).at(state), it.value());
        QCOMPARE(byNumber.value(104).at(queue), u"002"_s);
        QCOMPARE(byNumber.value(100).at(wait), u"0"_s); // called within the minute
        // Called by the station: its address; the not-come's "call next" chose 102 for it too.
        const int caller = int(header.indexOf(u"station"_s));
        QVERIFY(caller >= 0);
        for (int n : {100, 101, 102})
            QCOMPARE(byNumber.value(n).at(caller), u"127.0.0.1"_s);
        QCOMPARE(byNumber.value(103).at(caller), QString());

        // The note is in no row and no byte of the history.
        QVERIFY(!csv.Out.contains("XQZW"));
        const TRun json = Report({u"--format"_s, u"json"_s, u"--queue"_s, u"1"_s});
        QVERIFY2(json.Code == 0, json.Err.constData());
        QVERIFY(!json.Out.contains("XQZW"));
        const QJsonArray array = QJsonDocument::fromJson(json.Out).array();
        QCOMPARE(array.size(), 4); // 104 left for the nurse's queue
        QCOMPARE(array.at(0).toObject().value(u"number"_s).toInt(), 100);
        for (const char* tail : {"", "-wal", "-shm"}) {
            QFile f(QDir(ProgramFolder()).filePath(u"history.db"_s + QLatin1String(tail)));
            if (f.open(QIODevice::ReadOnly))
                QVERIFY(!f.readAll().contains("XQZW"));
        }

        // A bad date, an unknown queue and a reversed range: status 1 with a clear message.
        struct TBad {
            QStringList Args;
            QByteArray Says;
        };
        const TBad bad[] = {{{u"--from"_s, u"2025-02-30"_s}, "bad date 2025-02-30"},
                            {{u"--to"_s, u"yesterday"_s}, "bad date yesterday"},
                            {{u"--queue"_s, u"7"_s}, "unknown queue 7"},
                            {{u"--from"_s, u"2025-03-02"_s, u"--to"_s, u"2025-03-01"_s},
                             "ends (2025-03-01) before it starts"}};
        for (const TBad& b : bad) {
            const TRun run = Report(b.Args);
            QVERIFY2(run.Code == 1 && run.Err.contains(b.Says) && run.Out.isEmpty(),
                     run.Err.constData());
        }
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
