// The server package as an administrator uses it: apt-get install, the service's user and
// program folder, the service's command line serving a station on loopback, an upgrade that
// keeps the queue and the configuration, and a purge that leaves nothing behind. It changes
// the machine, so it runs only as root with LOBRANA_INSTALL_TESTS=1 (CI sets it), and never
// where lobrana-server is installed already.
#include "support/programs.h"
#include "support/testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The service's home folder. The install, upgrade and purge steps all check it.
const QString kFolder = u"/var/lib/lobrana"_s;
// The systemd unit. AsServiceUser and ExecStart read it, and it must be gone after the purge.
const QString kUnit = u"/lib/systemd/system/lobrana.service"_s;

// Status stays -1 when the process could not start, timed out or crashed. Output holds standard
// output and standard error merged.
struct TRun {
    int Status = -1;
    QByteArray Output;
};

// The default timeout is 300000 ms (5 minutes), long enough for apt-get.
// DEBIAN_FRONTEND=noninteractive keeps the package tools from asking questions.
TRun Run(const QString& program, const QStringList& args, int timeoutMs = 300000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DEBIAN_FRONTEND"_s, u"noninteractive"_s);
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun run;
    if (p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit)
        run.Status = p.exitCode();
    run.Output = p.readAll();
    return run;
}

// Only the exact dpkg status "install ok installed" counts. An unknown or half-removed package
// gives other output or none, which reads as not installed.
bool Installed(const QString& package) {
    return Run(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, package})
        .Output.contains("install ok installed");
}

// The unit's command line and environment, run as its user the way systemd would start it.
QStringList AsServiceUser(const QStringList& command) {
    // An unreadable unit yields an empty list, so setpriv runs with no command and the caller
    // fails.
    QFile unit(kUnit);
    if (!unit.open(QIODevice::ReadOnly))
        return {};
    QStringList environment;
    for (const QString& line : QString::fromUtf8(unit.readAll()).split(u'\n'))
        if (line.startsWith(u"Environment="_s))
            environment << line.mid(12);
    // setpriv switches to the lobrana user and group with its supplementary groups. Then env -i
    // clears the inherited environment and sets a fixed PATH, JOURNAL_STREAM, the unit's variables
    // and finally the command.
    return QStringList{u"--reuid=lobrana"_s,
                       u"--regid=lobrana"_s,
                       u"--init-groups"_s,
                       u"env"_s,
                       u"-i"_s,
                       u"PATH=/usr/bin:/bin"_s,
                       u"JOURNAL_STREAM=0:0"_s} +
           environment + command;
}

QStringList ExecStart() {
    QFile unit(kUnit);
    if (!unit.open(QIODevice::ReadOnly))
        return {};
    // Compiled once. MultilineOption lets ^ and $ match at each line of the unit, so the first
    // ExecStart= line is captured and split on spaces, with empty parts skipped.
    static const QRegularExpression line(u"^ExecStart=(.*)$"_s,
                                         QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(unit.readAll()))
        .captured(1)
        .split(u' ', Qt::SkipEmptyParts);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs lobrana-reg with the user and environment the service itself gets.
TRun Reg(const QStringList& args) {
    return Run(u"setpriv"_s, AsServiceUser(QStringList{u"/usr/bin/lobrana-reg"_s} + args));
}

// Sends SIGTERM and waits up to 20 s. It succeeds only on a normal exit with code 0.
bool Stop(THeadlessServer& server) {
    server.Process.terminate();
    return server.Process.waitForFinished(20000) &&
           server.Process.exitStatus() == QProcess::NormalExit && server.Process.exitCode() == 0;
}

// The service's command line serves a station on loopback: the station links (and, when `make`
// is set, makes candidate 100 of the first queue and sees it waiting). Empty when it did, else
// what failed with the server's log.
QString ServesStation(quint16 port, bool make) {
    // Creates the runtime folder by hand, owned by lobrana with mode 0700, before the server
    // starts as that user.
    QDir().mkpath(u"/run/lobrana"_s);
    const passwd* user = ::getpwnam("lobrana");
    if (!user || ::chown("/run/lobrana", user->pw_uid, user->pw_gid) != 0 ||
        ::chmod("/run/lobrana", 0700) != 0)
        return u"no runtime folder of the user"_s;
    // Runs the unit's own ExecStart command line through setpriv as the service user.
    THeadlessServer server(u"setpriv"_s, AsServiceUser(ExecStart()));
    if (!server.Start())
        return u"the service's command line did not start"_s;
    TSetupTree station;
    TStationOperator op;
    StartStation(station, &op, port);
    QString failure;
    // Gives the station up to 20 s to reach the Connected link state.
    if (!QTest::qWaitFor([&] { return station.ConnectNode->LinkState == TConnectNode::Connected; },
                         20000))
        failure = u"the station did not link"_s;
    if (failure.isEmpty() && make)
        station.SendToEngine("*pM1*pN000");
    // Each later step runs only while no earlier step failed, so the first failure is the one
    // reported.
    if (failure.isEmpty() && make &&
        !QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Waiting; }, 10000))
        failure =
            u"no waiting candidate 100 at the station (state %1, %2 messages; folder: %3)"_s
                .arg(op.State(2, 100))
                .arg([&op] {
                    // Lists each message the operator saw as letter, id and body size. For
                    // example, letter Q, id 3 and a 7-byte body give "Q3:7 ".
                    QString seen;
                    for (const auto& m : op.Messages)
                        seen +=
                            u"%1%2:%3 "_s.arg(QLatin1Char(m.Letter)).arg(m.Id).arg(m.Body.size());
                    return seen;
                }())
                .arg(QDir(kFolder).entryList(QDir::Files).join(u' '));
    // op is destroyed before station, because locals are destroyed in reverse order. Clearing
    // station.Operator keeps the station from pointing at it afterwards.
    station.Shutdown();
    station.Operator = nullptr;
    // The server is stopped even after a failure. A bad stop is reported only when nothing failed
    // before it.
    if (!Stop(server) && failure.isEmpty())
        failure = u"the server did not stop cleanly"_s;
    // The server's log is appended only to a failure, so success stays an empty string.
    return failure.isEmpty() ? failure : failure + u"\n"_s + QString::fromUtf8(server.Log);
}

} // namespace

class TInstall : public QObject {
    Q_OBJECT

    QTemporaryDir Work;
    // Comes from LOBRANA_VERSION and names the built .deb files.
    QString Version;
    bool Changed = false; // this test installed the package

private slots:
    void initTestCase() {
        // The checks run in order: opt-in variable, root, then no package already present. Any one
        // of them skips the whole test before anything is built.
        if (qEnvironmentVariable("LOBRANA_INSTALL_TESTS") != u"1"_s)
            QSKIP(
                "installs packages on this machine: set LOBRANA_INSTALL_TESTS=1 (as root) to run");
        if (::geteuid() != 0)
            QSKIP("needs root to install packages");
        if (Installed(u"lobrana-server"_s) || Installed(u"lobrana-common"_s))
            QSKIP("lobrana-server is installed on this machine already; the test leaves it alone");
        const QString build = qEnvironmentVariable("LOBRANA_BUILD_DIR");
        // package.sh builds the packages from LOBRANA_BUILD_DIR into the temporary Work folder.
        const TRun made =
            Run(u"bash"_s, {QStringLiteral(LOBRANA_SOURCE_DIR) + u"/scripts/package.sh"_s, build,
                            u"--out"_s, Work.path()});
        QVERIFY2(made.Status == 0, made.Output.constData());
        Version = QStringLiteral(LOBRANA_VERSION);
    }

    void cleanupTestCase() {
        // Whatever happened, the machine is left without the packages.
        if (Changed)
            Run(u"apt-get"_s,
                {u"purge"_s, u"-y"_s, u"-q"_s, u"lobrana-server"_s, u"lobrana-common"_s});
    }

    void installUpgradePurge() {
        const QString server = Work.filePath(u"lobrana-server_%1_amd64.deb"_s.arg(Version));
        const QString common = Work.filePath(u"lobrana-common_%1_all.deb"_s.arg(Version));
        // Set before the install, so cleanupTestCase purges even if a check below aborts the test.
        Changed = true;
        // Both local .deb paths go to one apt-get call, so lobrana-common is installed together
        // with the server that needs it.
        TRun apt = Run(u"apt-get"_s, {u"install"_s, u"-y"_s, u"-q"_s, common, server});
        QVERIFY2(apt.Status == 0, apt.Output.constData());

        // The user and its folder.
        const passwd* user = ::getpwnam("lobrana");
        QVERIFY(user);
        QCOMPARE(QString::fromUtf8(user->pw_dir), kFolder);
        QCOMPARE(QString::fromUtf8(user->pw_shell), u"/usr/sbin/nologin"_s);
        const QByteArray groups = Run(u"id"_s, {u"-nG"_s, u"lobrana"_s}).Output;
        QVERIFY2(groups.contains("dialout") && groups.contains("lp"), groups.constData());
        const QFileInfo folder(kFolder);
        QVERIFY(folder.isDir());
        QCOMPARE(folder.owner(), u"lobrana"_s);
        QCOMPARE(folder.group(), u"lobrana"_s);
        // stat %a prints the octal mode, so an owner-only folder reads "700\n".
        QCOMPARE(Run(u"stat"_s, {u"-c"_s, u"%a"_s, kFolder}).Output, QByteArray("700\n"));
        QCOMPARE(Run(u"/usr/bin/lobrana-server"_s, {u"--version"_s}).Output,
                 u"lobrana-server %1\n"_s.arg(Version).toUtf8());

        // A server on free ports, a marker value, and a candidate made by a station.
        TTestEnv env;
        const quint16 port = FreePort();
        // Each setting is written with lobrana-reg as the service user. The two ports come from
        // FreePort.
        for (const QStringList& set :
             {QStringList{u"Connect"_s, u"ComputerType"_s, u"--int"_s, u"1"_s},
              QStringList{u"Connect"_s, u"Port"_s, u"--int"_s, QString::number(port)},
              QStringList{u"Connect/Screen"_s, u"Port"_s, u"--int"_s, QString::number(FreePort())},
              QStringList{u"Connect"_s, u"AllowedStations"_s, u"--text"_s, u"127.0.0.1"_s}}) {
            const TRun reg = Reg(QStringList{u"set"_s} + set);
            QVERIFY2(reg.Status == 0, reg.Output.constData());
        }
        // Passing true makes the station create a candidate, so the queue file has content before
        // the upgrade.
        const QString served = ServesStation(port, true);
        QVERIFY2(served.isEmpty(), qPrintable(served));
        // Kept so the upgrade can be shown to leave these bytes unchanged.
        const QByteArray queue = Contents(kFolder + u"/Queue number 001.data"_s);
        QVERIFY(!queue.isEmpty());

        // The same package, versioned higher, installed over it.
        const QString tree = Work.filePath(u"upgrade"_s);
        // dpkg-deb -R unpacks the package, including DEBIAN/control, into a tree that can be
        // edited.
        QCOMPARE(Run(u"dpkg-deb"_s, {u"-R"_s, server, tree}).Status, 0);
        QFile control(tree + u"/DEBIAN/control"_s);
        QVERIFY(control.open(QIODevice::ReadWrite));
        QByteArray text = control.readAll();
        // The surrounding newlines match only the whole Version field. For example, "Version: 1.2"
        // becomes "Version: 1.2+1", which dpkg orders above the installed version.
        text.replace("\nVersion: " + Version.toUtf8() + "\n",
                     "\nVersion: " + Version.toUtf8() + "+1\n");
        QVERIFY(text.contains("+1\n"));
        // Truncates the file, so the new text replaces the old control contents instead of
        // following them.
        control.resize(0);
        control.write(text);
        control.close();
        const QString higher = Work.filePath(u"lobrana-server_%1+1_amd64.deb"_s.arg(Version));
        // --root-owner-group makes every file in the rebuilt package root-owned, whatever owner
        // the unpacked tree has.
        const TRun built = Run(u"dpkg-deb"_s, {u"--root-owner-group"_s, u"-b"_s, tree, higher});
        QVERIFY2(built.Status == 0, built.Output.constData());
        apt = Run(u"apt-get"_s, {u"install"_s, u"-y"_s, u"-q"_s, higher});
        QVERIFY2(apt.Status == 0, apt.Output.constData());
        QVERIFY(Run(u"dpkg-query"_s, {u"-W"_s, u"-f=${Version}"_s, u"lobrana-server"_s})
                    .Output.endsWith("+1"));
        QCOMPARE(QFileInfo(kFolder).owner(), u"lobrana"_s);
        // The port written before the upgrade must still be read back.
        const TRun kept = Reg({u"get"_s, u"Connect"_s, u"Port"_s});
        QVERIFY2(kept.Status == 0 && kept.Output.contains(QByteArray::number(port)),
                 kept.Output.constData());
        // The queue file with the candidate made before the upgrade is as it was, and the
        // upgraded server serves the station again.
        QCOMPARE(Contents(kFolder + u"/Queue number 001.data"_s), queue);
        // Passing false only links the station and creates no candidate, so the queue file
        // compared above stays the reference.
        const QString again = ServesStation(port, false);
        QVERIFY2(again.isEmpty(), qPrintable(again));

        // Purge: nothing of the package stays; the user does, as is Debian's practice.
        apt = Run(u"apt-get"_s,
                  {u"purge"_s, u"-y"_s, u"-q"_s, u"lobrana-server"_s, u"lobrana-common"_s});
        QVERIFY2(apt.Status == 0, apt.Output.constData());
        // Cleared only after a successful purge, so cleanupTestCase does not purge a second time.
        Changed = false;
        for (const QString& path :
             {kFolder, kUnit, u"/usr/bin/lobrana-server"_s, u"/usr/bin/lobrana-reg"_s,
              u"/usr/lib/sysusers.d/lobrana-server.conf"_s,
              u"/usr/lib/tmpfiles.d/lobrana-server.conf"_s, u"/usr/share/lobrana"_s,
              u"/usr/share/doc/lobrana-server"_s, u"/usr/share/doc/lobrana-common"_s,
              u"/etc/systemd/system/multi-user.target.wants/lobrana.service"_s})
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY(!Installed(u"lobrana-server"_s));
        // After a purge, dpkg either knows nothing of the package or still lists it as
        // not-installed. Either answer passes.
        QVERIFY(Run(u"dpkg-query"_s, {u"-W"_s, u"lobrana-server"_s}).Status != 0 ||
                Run(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, u"lobrana-server"_s})
                    .Output.contains("not-installed"));
    }
};

QTEST_MAIN(TInstall)
#include "tst_install.moc"
