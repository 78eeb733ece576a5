// One desktop program per configuration: a second start makes the running one show its operator
// windows and ends at once. Runs the real program on a private X server.

#include "link/messagebus.h"
#include "support/xvfb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

// Starts the program from LOBRANA_EXE twice with the argument "Test" and the same environment, and
// watches the running one through a message-bus probe that lives in this test process.
class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    // Holds the home, configuration and runtime folders. Both starts use them, so both programs
    // see one configuration.
    QTemporaryDir Dir;
    TXvfb Xvfb;

    // Both starts get this same environment. WAYLAND_DISPLAY is dropped and xcb is forced, so the
    // programs draw on the private X server and not on a desktop session.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.insert(u"DISPLAY"_s, Xvfb.Display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"LOBRANA_HOME"_s, Dir.path() + u"/home"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, Dir.path() + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, Dir.path() + u"/run"_s);
        return env;
    }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        // The runtime folder is created before any program starts and gets owner-only permissions
        // (0700).
        QVERIFY(QDir().mkpath(Dir.path() + u"/run"_s));
        QFile::setPermissions(Dir.path() + u"/run"_s,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Set in this process too, so the probe created later in the test uses the same
        // XDG_RUNTIME_DIR as the programs.
        qputenv("XDG_RUNTIME_DIR", (Dir.path() + u"/run"_s).toLocal8Bit());
        QVERIFY2(Xvfb.Start(), "Xvfb (Debian package xvfb) is needed");
    }

    void secondStartShowsTheFirst() {
        QProcess first;
        first.setProcessEnvironment(Environment());
        first.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")), {u"Test"_s});
        QVERIFY(first.waitForStarted(10000));
        TMessageBus probe;
        QVERIFY(probe.Register());
        // Bounded wait until the first program runs and has announced itself.
        quint32 running = 0;
        // Polls every 50 ms, at most 600 times (about 30 s), and stops early if the first program
        // exits before it announces itself.
        for (int i = 0; i < 600 && !running && first.state() == QProcess::Running; ++i) {
            QTest::qWait(50);
            running = probe.FindAnnounced(u"Test"_s);
        }
        // On a timeout, the first program's standard error becomes the failure message.
        QVERIFY2(running != 0, first.readAllStandardError().constData());

        // Unused codes are taken and ignored.
        QVERIFY(probe.Send(running, ProgramMessage::Request(5)));

        QProcess second;
        second.setProcessEnvironment(Environment());
        second.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")), {u"Test"_s});
        // The second start must end on its own within 20 s, with exit code 0 and not by a crash.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QByteArray log;
        // Gathers the first program's standard error in 50 ms slices, at most 200 of them (about
        // 10 s), until the phrase appears.
        for (int i = 0; i < 200 && !log.contains("another start"); ++i) {
            first.waitForReadyRead(50);
            log += first.readAllStandardError();
        }
        QVERIFY2(log.contains("another start asked for the operator windows"), log.constData());
        QCOMPARE(first.state(), QProcess::Running);
        // The first program still holds the same announced endpoint, so the second start did not
        // replace it.
        QCOMPARE(probe.FindAnnounced(u"Test"_s), running);

        ::kill(pid_t(first.processId()), SIGTERM);
        // NormalExit after SIGTERM means the program handled the signal and returned, rather than
        // being killed by it.
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // It withdrew its announcement and its endpoint.
        QCOMPARE(probe.FindAnnounced(u"Test"_s), 0u);
        QVERIFY(!probe.Endpoints().contains(running));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
