// The command-line programs, run as users and scripts run them.

#include "support/testenv.h"

#include "link/messagebus.h"
#include "store/registry.h"
#include "store/storepaths.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// One finished run: the exit code, or -1 when the program did not exit normally, plus everything
// written to each stream.
struct Result {
    int Status = -1;
    QByteArray Out, Err;
};

// Runs a program to its end in the test's own environment. Any input goes to standard input, which
// is then closed so that a reader sees its end. The wait is up to 30 seconds.
Result Run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // A crash or a kill yields -1 instead of an exit code, so it never matches the statuses 0, 1
    // or 2 that the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Read from the environment on every call; empty when LOBRANA_EXE is unset.
QString Exe() {
    return QString::fromLocal8Bit(qgetenv("LOBRANA_EXE"));
}

// The environment of a program run without a display; desktop: on the offscreen platform.
QProcessEnvironment ProgramEnvironment(bool desktop) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed, so no run can reach a display.
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    // Without a display a desktop program uses the offscreen platform; a headless one would
    // fail to load any.
    env.insert(u"QT_QPA_PLATFORM"_s, desktop ? u"offscreen"_s : u"none-such"_s);
    return env;
}

// Starts the engine without waiting, so callers wait for the start themselves; desktop selects the
// offscreen platform for a run with windows.
void Start(QProcess& p, const QStringList& args, bool desktop = false) {
    p.setProcessEnvironment(ProgramEnvironment(desktop));
    p.start(Exe(), args);
}

// Ends a program as a service manager does; true when it ended in order.
bool Stop(QProcess& p) {
    ::kill(pid_t(p.processId()), SIGTERM);
    // Ending in order means a normal exit with code 0 within 30 seconds.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString Reg() {
    return QString::fromLocal8Bit(qgetenv("LOBRANA_REG"));
}

// Unlike Start, this passes the test process's environment through unchanged.
Result RegRun(const QStringList& args, const QByteArray& input = {}) {
    return Run(Reg(), args, input);
}

} // namespace

class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new environment, so no store written by one test remains for the next.
    void init() { Env = std::make_unique<TTestEnv>(); }
    void cleanup() { Env.reset(); }

    // Writes one value of each type, exports the key, deletes the whole key and imports the
    // export. The second export must match the first byte for byte.
    void regExportDeleteImportRestoresExactly() {
        QCOMPARE(
            RegRun({u"set"_s, u"Queues/002/Statistics"_s, u"Sum Square"_s, u"--int"_s, u"4123"_s})
                .Status,
            0);
        // Backslash and slash both separate keys. The name holds quotes and a non-ASCII dash,
        // which the export must carry through.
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
        // list of a key that no longer exists exits with status 1.
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Status, 1);
        QCOMPARE(RegRun({u"import"_s}, exported.Out).Status, 0);
        QCOMPARE(RegRun({u"export"_s, u"Queues"_s}).Out, exported.Out);

        // Key and value names are matched without regard to case.
        QCOMPARE(RegRun({u"get"_s, u"queues/002"_s, u"name"_s}).Out,
                 u"K sestře – odběry \"ráno\"\n"_s.toUtf8());
        QCOMPARE(RegRun({u"get"_s, u"Queues/002/Statistics"_s, u"Sum Square"_s}).Out,
                 QByteArray("4123\n"));
        // The stored fraction 0.5416666667 of a day prints as 13:00, in ISO 8601.
        QCOMPARE(RegRun({u"get"_s, u"Queues/002/Statistics"_s, u"Day Date"_s}).Out,
                 QByteArray("2026-12-11T13:00:00\n"));
        // values prints one line per value, with name, type and data separated by tabs and binary
        // data in hex.
        QCOMPARE(RegRun({u"values"_s, u"Queues/002"_s}).Out,
                 u"Blink\tbool\t1\nBlock\tbinary\t00ff10\nName\ttext\tK sestře – odběry "
                 "\"ráno\"\n"_s.toUtf8());
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Out, QByteArray("002\n"));
    }

    // Names with control characters left in a store by an older program reach the terminal only
    // as escapes; a backup leaves them out, says so, and restores.
    void regShowsOldBadNamesEscaped() {
        QCOMPARE(RegRun({u"set"_s, u"Queues/002"_s, u"Name"_s, u"--text"_s, u"K sestře"_s}).Status,
                 0);
        {
            // The bad names are written straight into the store's tables, because the tool itself
            // refuses such names.
            TConfigStore& store = TConfigStore::Hive(THive::Machine);
            const QString queues = RootKeyPath(0) + u"\\Queues"_s;
            const qint64 id = store.FindKey(queues);
            QVERIFY(id != 0);
            sqlite3_stmt* s = nullptr;
            // The key's name holds an ESC, and its fold column holds the same name with its letter
            // in lower case, as a blob.
            QCOMPARE(sqlite3_prepare_v2(
                         store.Handle(),
                         "INSERT INTO keys(parent, name, fold) VALUES(?1, "
                         "'a' || char(27) || '[2J', CAST('a' || char(27) || '[2j' AS BLOB))",
                         -1, &s, nullptr),
                     SQLITE_OK);
            sqlite3_bind_int64(s, 1, id);
            QCOMPARE(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
            // The copied row keeps the key of the Name value, so the new value, whose name ends in
            // ESC, lies in Queues/002.
            QCOMPARE(sqlite3_exec(store.Handle(),
                                  "INSERT INTO vals(key, fold, name, type, data) SELECT key, "
                                  "x'621b', 'b' || char(27), 1, 5 FROM vals WHERE name = 'Name'",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            // Closing the hives drops this process's handle on the store before the tool opens it.
            TConfigStore::CloseHives();
        }
        // ESC prints as the four characters \x1b, so the control byte never reaches the terminal.
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Out, QByteArray("002\na\\x1b[2J\n"));
        QCOMPARE(RegRun({u"values"_s, u"Queues/002"_s}).Out,
                 u"b\\x1b\tint\t5\nName\ttext\tK sestře\n"_s.toUtf8());
        // The export skips both bad names and reports each on standard error, itself free of ESC;
        // importing it brings back only the good key and value.
        const Result exported = RegRun({u"export"_s, u"Queues"_s});
        QCOMPARE(exported.Status, 0);
        QVERIFY(!exported.Out.contains('\x1b'));
        QVERIFY2(exported.Err.contains("key left out of") &&
                     exported.Err.contains("value left out"),
                 exported.Err.constData());
        QVERIFY(!exported.Err.contains('\x1b'));
        QCOMPARE(RegRun({u"import"_s}, exported.Out).Status, 0);
        QCOMPARE(RegRun({u"list"_s, u"Queues"_s}).Out, QByteArray("002\n"));
        QCOMPARE(RegRun({u"values"_s, u"Queues/002"_s}).Out, u"Name\ttext\tK sestře\n"_s.toUtf8());
    }

    // Every refusal says what is wrong in one line on standard error; only a command line
    // without a command, or with an unknown command or option, gets the whole usage.
    void regRefusals_data() {
        // Status 2 means a bad command line, and 1 a missing key or value or a refused name;
        // message is part of the single error line.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString usage = u"usage: lobrana-reg"_s;
        auto set = [](const char* type, const char* data) {
            return QStringList{u"set"_s, u"Connect"_s, u"Port"_s, QString::fromLatin1(type),
                               QString::fromLatin1(data)};
        };
        QTest::newRow("no command") << QStringList{} << 2 << usage;
        QTest::newRow("unknown command") << QStringList{u"frob"_s} << 2 << usage;
        QTest::newRow("unknown option")
            << QStringList{u"--machine"_s, u"list"_s, u"x"_s} << 2 << usage;
        QTest::newRow("set without type") << QStringList{u"set"_s, u"A"_s, u"v"_s, u"1"_s, u"2"_s}
                                          << 2 << u"unknown value type 1"_s;
        QTest::newRow("set without data") << QStringList{u"set"_s, u"A"_s, u"v"_s, u"--int"_s} << 2
                                          << u"set takes KEY VALUE --TYPE DATA"_s;
        QTest::newRow("unknown type")
            << set("--float", "1") << 2 << u"unknown value type --float"_s;
        QTest::newRow("bad int") << set("--int", "abc") << 2 << u"--int expects a whole number"_s;
        // 2147483648 is one more than the largest int.
        QTest::newRow("int too big")
            << set("--int", "2147483648") << 2 << u"--int expects a whole number"_s;
        QTest::newRow("bad bool") << set("--bool", "2") << 2
                                  << u"--bool expects 0 or 1, not \"2\""_s;
        QTest::newRow("bad binary")
            << set("--binary", "zz") << 2 << u"--binary expects hexadecimal digits in pairs"_s;
        QTest::newRow("odd binary")
            << set("--binary", "abc") << 2 << u"--binary expects hexadecimal digits in pairs"_s;
        QTest::newRow("bad datetime") << set("--datetime", "2024-13-02T03:04:05") << 2
                                      << u"--datetime expects a date and time"_s;
        QTest::newRow("datetime not a number")
            << set("--datetime", "nan") << 2 << u"--datetime expects a date and time"_s;
        QTest::newRow("datetime beyond the year 9999")
            << set("--datetime", "1e308") << 2 << u"--datetime expects a date and time"_s;
        QTest::newRow("get without value name")
            << QStringList{u"get"_s, u"Connect"_s} << 2 << u"get takes KEY VALUE"_s;
        QTest::newRow("get missing value")
            << QStringList{u"get"_s, u"Connect"_s, u"Nic"_s} << 1 << u"no value Nic in Connect"_s;
        QTest::newRow("get missing key")
            << QStringList{u"get"_s, u"Nikde"_s, u"Nic"_s} << 1 << u"no key Nikde"_s;
        QTest::newRow("list missing key")
            << QStringList{u"list"_s, u"Nikde"_s} << 1 << u"no key Nikde"_s;
        QTest::newRow("values missing key")
            << QStringList{u"values"_s, u"Nikde"_s} << 1 << u"no key Nikde"_s;
        QTest::newRow("delete missing value") << QStringList{u"delete"_s, u"Connect"_s, u"Nic"_s}
                                              << 1 << u"no value Nic in Connect"_s;
        QTest::newRow("delete missing key")
            << QStringList{u"delete"_s, u"Nikde"_s} << 1 << u"no key Nikde"_s;
        QTest::newRow("export missing key")
            << QStringList{u"export"_s, u"Nikde"_s} << 1 << u"no key Nikde"_s;
        // 70 levels, above the limit of 64.
        QTest::newRow("key too deep")
            << QStringList{u"set"_s, u"a/"_s.repeated(70) + u"b"_s, u"v"_s, u"--int"_s, u"1"_s} << 2
            << u"the key path is deeper than 64 levels"_s;
        auto setAt = [](const QString& key, const QString& name) {
            return QStringList{u"set"_s, key, name, u"--int"_s, u"1"_s};
        };
        QTest::newRow("key ..") << setAt(u"Connect/../Queues"_s, u"v"_s) << 1
                                << u"key Connect/../Queues refused: the name \"..\""_s;
        QTest::newRow("key .") << setAt(u"Connect\\."_s, u"v"_s) << 1
                               << u"key Connect\\. refused: the name \".\""_s;
        QTest::newRow("empty key name")
            << setAt(u"Connect//x"_s, u"v"_s) << 1 << u"refused: an empty name"_s;
        // The escape reaches the terminal only as text.
        QTest::newRow("key with ESC")
            << setAt(u"Connect\x1b[2J"_s, u"v"_s) << 1
            << u"key Connect\\x1b[2J refused: the name \"Connect\\x1b[2J\" with a control"_s;
        QTest::newRow("empty value name")
            << setAt(u"Connect"_s, QString()) << 1 << u"value name in Connect refused"_s;
        QTest::newRow("value name with a tab")
            << setAt(u"Connect"_s, u"a\tb"_s) << 1 << u"value name in Connect refused"_s;
        // 65537 one-byte characters, one byte more than 64 KB.
        QTest::newRow("text over 64 KB")
            << QStringList{u"set"_s, u"Connect"_s, u"Note"_s, u"--text"_s, QString(65537, u'x')}
            << 1 << u"value Note of Connect refused: 65537 bytes, more than 64 KB"_s;
    }
    void regRefusals() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Each row starts from a stored Port of 4097, so the last check can tell that nothing
        // changed.
        QCOMPARE(RegRun({u"set"_s, u"Connect"_s, u"Port"_s, u"--int"_s, u"4097"_s}).Status, 0);
        Result r = RegRun(args);
        QCOMPARE(r.Status, status);
        const QString err = QString::fromUtf8(r.Err);
        QVERIFY2(err.contains(message), qPrintable(err));
        // Only the usage text may span several lines; every other refusal is exactly one line,
        // with no usage.
        if (!message.startsWith(u"usage:"_s)) {
            QVERIFY2(!err.contains(u"usage:"_s), qPrintable(err));
            QCOMPARE(err.count(u'\n'), 1);
        }
        // A refusal writes nothing to standard output.
        QVERIFY(r.Out.isEmpty());
        // Nothing was changed by a refused command.
        QCOMPARE(RegRun({u"values"_s, u"Connect"_s}).Out, QByteArray("Port\tint\t4097\n"));
    }

    // Date-times are given as ISO 8601 or as date-time numbers, and printed as ISO 8601; the
    // backup text keeps the exact number.
    void regDateTimes_data() {
        // given is what is typed, printed is what get and values show, and stored is the number
        // kept in the export. A number is kept to the millisecond, so the typed number and the ISO
        // text store the same value. -1.25 is 1.25 days before 1899-12-30, which is 12-28 at
        // 18:00.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("iso") << u"2024-01-02T03:04:05"_s << u"2024-01-02T03:04:05"_s
                             << u"45293.127835648149"_s;
        QTest::newRow("number") << u"45293.127835648146"_s << u"2024-01-02T03:04:05"_s
                                << u"45293.127835648149"_s;
        QTest::newRow("milliseconds") << u"2024-01-02T03:04:05.250"_s
                                      << u"2024-01-02T03:04:05.250"_s << u"45293.127838541666"_s;
        QTest::newRow("date alone") << u"2024-01-02"_s << u"2024-01-02T00:00:00"_s << u"45293"_s;
        QTest::newRow("time of day") << u"0.5"_s << u"1899-12-30T12:00:00"_s << u"0.5"_s;
        QTest::newRow("before the epoch") << u"-1.25"_s << u"1899-12-28T18:00:00"_s << u"-1.25"_s;
    }
    void regDateTimes() {
        QFETCH(QString, given);
        QFETCH(QString, printed);
        QFETCH(QString, stored);
        QCOMPARE(RegRun({u"set"_s, u"Day"_s, u"When"_s, u"--datetime"_s, given}).Status, 0);
        QCOMPARE(RegRun({u"get"_s, u"Day"_s, u"When"_s}).Out, (printed + u'\n').toUtf8());
        QCOMPARE(RegRun({u"values"_s, u"Day"_s}).Out,
                 (u"When\tdatetime\t"_s + printed + u'\n').toUtf8());
        // The export must hold this value's line, with datetime: followed by the exact stored
        // number.
        QVERIFY(RegRun({u"export"_s, u"Day"_s})
                    .Out.contains((u"\"When\"=datetime:"_s + stored + u'\n').toUtf8()));
    }

    // --user writes to the user hive and --config to a named configuration. Neither is seen from
    // the default machine store, and each hive has its own file under the environment.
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
        // Polls every 50 ms for up to 600 rounds, about 30 seconds, until the tool can read
        // ComputerType from the configuration.
        for (int i = 0; i < 600 && !configured; ++i) {
            QTest::qWait(50);
            configured =
                RegRun({u"--config"_s, u"Test"_s, u"get"_s, u"Connect"_s, u"ComputerType"_s})
                    .Status == 0;
        }
        QVERIFY(configured);
        // Still running after storing its defaults, so it did not merely set up and exit.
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
        // The second start is made only after the first has stored its defaults.
        QVERIFY(WaitConfigured(u"Test"_s));
        // Both a headless and a desktop second start are tried; each must exit with code 1 and
        // print "already runs" on standard error.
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
        // A different configuration name is not refused while Test runs.
        Start(other, {u"--headless"_s, u"Jiná"_s});
        QVERIFY(other.waitForStarted());
        QVERIFY(WaitConfigured(u"Jiná"_s));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(Stop(other));
        QVERIFY(Stop(first));

        QProcess again;
        Start(again, {u"--headless"_s, u"Test"_s});
        QVERIFY(again.waitForStarted());
        // Once both have ended, a new start is still running after 1.5 seconds, so it was not
        // refused.
        QVERIFY(!again.waitForFinished(1500));
        QVERIFY(Stop(again));
    }

    // A start while the running program shuts down is not lost: the ending program withdraws
    // from the message bus as its shut-down begins, and the new start waits for its end and
    // then runs.
    void startDuringShutdownRuns() {
        // A private runtime folder, set before the bus is used, keeps this message bus apart from
        // others; the programs started later take it from this process's environment.
        const QString runtime = Env->Path() + u"/run"_s;
        QVERIFY(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        TMessageBus probe;
        QVERIFY(probe.Register());
        // Polls every 50 ms, while the program runs and for up to about 30 seconds, until Test is
        // announced on the bus; returns the announcing id, or 0.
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
        // After SIGTERM, the announcement must vanish within about 2 seconds (200 × 10 ms) while
        // the process is still ending.
        for (int i = 0; i < 200 && probe.FindAnnounced(u"Test"_s); ++i)
            QTest::qWait(10);
        QCOMPARE(probe.FindAnnounced(u"Test"_s), 0u);
        QCOMPARE(first.state(), QProcess::Running); // still ending
        // A request to the ending program's id is reported Absent.
        QCOMPARE(probe.Deliver(firstId, ProgramMessage::Request(ProgramMessage::ShowQueues)),
                 TMessageBus::TDelivery::Absent);

        // The second start comes while the first is still ending. It must wait rather than fail,
        // and announce under a new id once the first has exited with 0.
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
        // 600 tries 50 ms apart, about 30 seconds; a status of 0 from the tool means ComputerType
        // is stored.
        for (int i = 0; i < 600; ++i) {
            if (RegRun({u"--config"_s, configuration, u"get"_s, u"Connect"_s, u"ComputerType"_s})
                    .Status == 0)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Created in each init and reset in each cleanup.
    std::unique_ptr<TTestEnv> Env;
};

QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
