// The command-line programs, run as users and scripts run them.

#include "support/testenv.h"

#include "link/messagebus.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

struct Result {
    int Status = -1;
    QByteArray Out, Err;
};

Result Run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Exe() {
    return QString::fromLocal8Bit(qgetenv("LOBRANA_EXE"));
}

// The environment of a program run without a display; desktop: on the offscreen platform.
QProcessEnvironment ProgramEnvironment(bool desktop) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    // Without a display a desktop program uses the offscreen platform; a headless one would
    // fail to load any.
    env.insert(u"QT_QPA_PLATFORM"_s, desktop ? u"offscreen"_s : u"none-such"_s);
    return env;
}

void Start(QProcess& p, const QStringList& args, bool desktop = false) {
    p.setProcessEnvironment(ProgramEnvironment(desktop));
    p.start(Exe(), args);
}

// Ends a program as a service manager does; true when it ended in order.
bool Stop(QProcess& p) {
    ::kill(pid_t(p.processId()), SIGTERM);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString Reg() {
    return QString::fromLocal8Bit(qgetenv("LOBRANA_REG"));
}

Result RegRun(const QStringList& args, const QByteArray& input = {}) {
    return Run(Reg(), args, input);
}

} // namespace

class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    void init() { Env = std::make_unique<TTestEnv>(); }
    void cleanup() { Env.reset(); }

    void regExportDeleteImportRestoresExactly() {
        QCOMPARE(
            RegRun({u"set"_s, u"Queues/002/Statistics"_s, u"Sum Square"_s, u"--int"_s, u"4123"_s})
                .Status,
            0);
        QCOMPARE(RegRun({u"set"_s, u"Queues\\002"_s, u"Name"_s, u"--text"_s,
                         u"K sestře – odběry \"ráno\""_s})
                     .Status,
                 0);
        QCOMPARE(RegRun({u"set"_s, u"Queues/002/Statistics"_s, u"Day Date"_s, u"--datetime"_s,
                         u"46367.5416666667"_s})
                     .Status,
                 0);
        QCOMPARE(RegRun({u"set"_s, u"Queues/002"_s, u"Blink"_s, u"--bool"_s, u"1"_s}).Status, 0);
        QCOMPARE(RegRun({u"set"_s, u"Queues/002"_s, u"Block"_s, u"--binary"_s, u"00ff10"_s}).Status,
                 0);
        Result exported = RegRun({u"export"_s, u"Queues"_s});
        QCOMPARE(exported.Status, 0);
        QCOMPARE(RegRun({u"delete"_s, u"Queues"_s}).Status, 0);
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Status, 1);
        QCOMPARE(RegRun({u"import"_s}, exported.Out).Status, 0);
        QCOMPARE(RegRun({u"export"_s, u"Queues"_s}).Out, exported.Out);

        QCOMPARE(RegRun({u"get"_s, u"queues/002"_s, u"name"_s}).Out,
                 u"K sestře – odběry \"ráno\"\n"_s.toUtf8());
        QCOMPARE(RegRun({u"get"_s, u"Queues/002/Statistics"_s, u"Sum Square"_s}).Out,
                 QByteArray("4123\n"));
        QCOMPARE(RegRun({u"get"_s, u"Queues/002/Statistics"_s, u"Day Date"_s}).Out.trimmed(),
                 QByteArray("46367.541666666701"));
        QCOMPARE(RegRun({u"values"_s, u"Queues/002"_s}).Out,
                 u"Blink\tbool\t1\nBlock\tbinary\t00ff10\nName\ttext\tK sestře – odběry "
                 "\"ráno\"\n"_s.toUtf8());
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Out, QByteArray("002\n"));
    }

    void regUsageAndMissingValues_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{u"frob"_s} << 2;
        QTest::newRow("unknown option") << QStringList{u"--machine"_s, u"list"_s, u"x"_s} << 2;
        QTest::newRow("set without type")
            << QStringList{u"set"_s, u"A"_s, u"v"_s, u"1"_s, u"2"_s} << 2;
        QTest::newRow("bad bool") << QStringList{u"set"_s, u"A"_s, u"v"_s, u"--bool"_s, u"2"_s}
                                  << 2;
        QTest::newRow("bad int") << QStringList{u"set"_s, u"A"_s, u"v"_s, u"--int"_s, u"x"_s} << 2;
        QTest::newRow("missing value") << QStringList{u"get"_s, u"Connect"_s, u"Nic"_s} << 1;
        QTest::newRow("missing key") << QStringList{u"get"_s, u"Nikde"_s, u"Nic"_s} << 1;
    }
    void regUsageAndMissingValues() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        Result r = RegRun(args);
        QCOMPARE(r.Status, status);
        if (status == 2)
            QVERIFY(r.Err.contains("usage:"));
    }

    void regSeparatesHivesAndConfigurations() {
        QCOMPARE(
            RegRun({u"--user"_s, u"set"_s, u"Hot Keys"_s, u"Invite"_s, u"--int"_s, u"1"_s}).Status,
            0);
        QCOMPARE(RegRun({u"--config"_s, u"B"_s, u"set"_s, u"Connect"_s, u"Port"_s, u"--int"_s,
                         u"5000"_s})
                     .Status,
                 0);
        QCOMPARE(RegRun({u"get"_s, u"Hot Keys"_s, u"Invite"_s}).Status, 1);
        QCOMPARE(RegRun({u"--user"_s, u"get"_s, u"Hot Keys"_s, u"Invite"_s}).Out,
                 QByteArray("1\n"));
        QCOMPARE(RegRun({u"get"_s, u"Connect"_s, u"Port"_s}).Status, 1);
        QCOMPARE(RegRun({u"--config"_s, u"B"_s, u"get"_s, u"Connect"_s, u"Port"_s}).Out,
                 QByteArray("5000\n"));
        QVERIFY(QFileInfo::exists(Env->Path() + u"/config/lobrana/user.db"_s));
        QVERIFY(QFileInfo::exists(Env->Path() + u"/home/registry.db"_s));
    }

    // The engine runs without a display, creates its defaults, and ends in order on SIGTERM.
    void headlessStartsAndStopsOnSignal() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"none-such"_s); // a display would fail to load
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")), {u"--headless"_s, u"Test"_s});
        QVERIFY(p.waitForStarted());
        // Wait (bounded) until the first-run defaults are stored.
        bool configured = false;
        for (int i = 0; i < 600 && !configured; ++i) {
            QTest::qWait(50);
            configured =
                RegRun({u"--config"_s, u"Test"_s, u"get"_s, u"Connect"_s, u"ComputerType"_s})
                    .Status == 0;
        }
        QVERIFY(configured);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // One engine per program folder and configuration: a second start, headless or with
    // windows, is refused with a message and a non-zero status while the first runs; once the
    // first has ended, a start runs again.
    void secondEngineOnTheSameConfigurationIsRefused() {
        QProcess first;
        Start(first, {u"--headless"_s, u"Test"_s});
        QVERIFY(first.waitForStarted());
        QVERIFY(WaitConfigured(u"Test"_s));
        for (const bool desktop : {false, true}) {
            QProcess second;
            // Names of configurations are case-insensitive, as their keys.
            Start(second,
                  desktop ? QStringList{u"test"_s} : QStringList{u"--headless"_s, u"test"_s},
                  desktop);
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 1);
            QVERIFY2(second.readAllStandardError().contains("already runs"),
                     desktop ? "desktop" : "headless");
        }
        // Another configuration on the same folder runs beside it.
        QProcess other;
        Start(other, {u"--headless"_s, u"Jiná"_s});
        QVERIFY(other.waitForStarted());
        QVERIFY(WaitConfigured(u"Jiná"_s));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(Stop(other));
        QVERIFY(Stop(first));

        QProcess again;
        Start(again, {u"--headless"_s, u"Test"_s});
        QVERIFY(again.waitForStarted());
        QVERIFY(!again.waitForFinished(1500));
        QVERIFY(Stop(again));
    }

    // A start while the running program shuts down is not lost: the ending program withdraws
    // from the message bus as its shut-down begins, and the new start waits for its end and
    // then runs.
    void startDuringShutdownRuns() {
        const QString runtime = Env->Path() + u"/run"_s;
        QVERIFY(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        TMessageBus probe;
        QVERIFY(probe.Register());
        auto announced = [&probe](QProcess& p) {
            quint32 id = 0;
            for (int i = 0; i < 600 && !id && p.state() == QProcess::Running; ++i) {
                QTest::qWait(50);
                id = probe.FindAnnounced(u"Test"_s);
            }
            return id;
        };
        QProcess first;
        Start(first, {u"Test"_s}, true);
        QVERIFY(first.waitForStarted());
        const quint32 firstId = announced(first);
        QVERIFY2(firstId, first.readAllStandardError().constData());

        ::kill(pid_t(first.processId()), SIGTERM);
        for (int i = 0; i < 200 && probe.FindAnnounced(u"Test"_s); ++i)
            QTest::qWait(10);
        QCOMPARE(probe.FindAnnounced(u"Test"_s), 0u);
        QCOMPARE(first.state(), QProcess::Running); // still ending
        QCOMPARE(probe.Deliver(firstId, ProgramMessage::Request(ProgramMessage::ShowQueues)),
                 TMessageBus::TDelivery::Absent);

        QProcess second;
        Start(second, {u"Test"_s}, true);
        QVERIFY(second.waitForStarted());
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        const quint32 secondId = announced(second);
        QVERIFY2(secondId, second.readAllStandardError().constData());
        QVERIFY(secondId != firstId);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(Stop(second));
    }

private:
    // Waits (bounded) until a program has stored its first-run defaults.
    bool WaitConfigured(const QString& configuration) {
        for (int i = 0; i < 600; ++i) {
            if (RegRun({u"--config"_s, configuration, u"get"_s, u"Connect"_s, u"ComputerType"_s})
                    .Status == 0)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    std::unique_ptr<TTestEnv> Env;
};

QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
