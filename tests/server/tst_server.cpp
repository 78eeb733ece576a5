// lobrana-server, the program without a desktop: what it loads, and a first morning through it
// with the print box on lobrana-devsim and a station over TCP.
#include "support/programs.h"
#include "support/testenv.h"

#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/setuptree.h"
#include "store/registry.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QString Server() {
    return qEnvironmentVariable("LOBRANA_SERVER");
}

QByteArray Output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// No display to reach, and a platform that would fail to load: the server picks its own.
QProcessEnvironment NoDesktop() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"none-such"_s);
    return env;
}

// Ends the server as a service manager does; true when it ended in order.
bool Stop(THeadlessServer& server) {
    ::kill(pid_t(server.Process.processId()), SIGTERM);
    const bool ended = server.Process.waitForFinished(15000);
    server.Log += server.Process.readAllStandardError();
    return ended && server.Process.exitStatus() == QProcess::NormalExit &&
           server.Process.exitCode() == 0 && server.Log.contains("Lobrana: stopped");
}

QStringList Subkeys(const QString& path) {
    TRegistry reg;
    return reg.OpenKey(RootKeyPath(0) + path, false) ? reg.GetKeyNames() : QStringList();
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT
private slots:
    // Neither Qt Widgets nor any X11 library is among what the program needs: a server in a
    // cupboard installs neither. The desktop program is looked at the same way, so that the
    // check is seen to tell them apart.
    void linksNoWidgetsNorX11() {
        const QByteArray loaded = Output(u"ldd"_s, {Server()});
        QVERIFY(loaded.contains("libQt6Core"));
        QVERIFY2(!loaded.contains("libQt6Widgets"), loaded.constData());
        const QByteArray headers = Output(u"objdump"_s, {u"-p"_s, Server()});
        QStringList needed;
        for (const QByteArray& line : headers.split('\n'))
            if (line.trimmed().startsWith("NEEDED"))
                needed << QString::fromLatin1(line.trimmed().mid(6).trimmed());
        QVERIFY(needed.contains(u"libQt6Gui.so.6"_s));
        const QRegularExpression x11(u"^lib(X11|Xtst|xcb)"_s);
        for (const QString& name : needed)
            QVERIFY2(!x11.match(name).hasMatch(), qPrintable(name));
        QVERIFY(Output(u"ldd"_s, {qEnvironmentVariable("LOBRANA_EXE")}).contains("libQt6Widgets"));
    }

    // An empty store: the first start creates the first-run defaults and ends in order on
    // SIGTERM. Set up as a server with its print box on the simulator, the next start serves a
    // station over TCP; a press prints a ticket and a call lights the display.
    void firstMorning() {
        TTestEnv env;
        THeadlessServer first(Server(), {u"Srv"_s});
        first.Process.setProcessEnvironment(NoDesktop());
        QVERIFY(first.Start());
        QVERIFY2(QTest::qWaitFor([&] { return first.Log.contains("waiting room opened"); }, 20000),
                 first.Log.constData());
        QVERIFY2(Stop(first), first.Log.constData());
        SetConfigurationName(u"Srv"_s);
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, false));
            QCOMPARE(reg.ReadInteger(u"ComputerType"_s, -1), int(TConnectNode::StandAlone));
        }
        QCOMPARE(Subkeys(u"\\Queues"_s).size(), 2);
        QCOMPARE(Subkeys(u"\\Buttons"_s).size(), 4);
        QCOMPARE(Subkeys(u"\\Print Boxes"_s), QStringList{u"001"_s});
        QCOMPARE(Subkeys(u"\\Print Boxes\\001\\Displays"_s).size(), 1);
        QCOMPARE(Subkeys(u"\\Print Boxes\\001\\Displays\\001"_s).size(), 2);
        TConfigStore::CloseHives();
        SetConfigurationName({});

        const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
        const QString tickets =
            qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts/server-tickets"_s;
        QDir(tickets).removeRecursively();
        TDevsimProcess devsim(link, tickets);
        QVERIFY(devsim.Process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));
        const quint16 port = FreePort();
        QVERIFY(WriteServerConfiguration(port, link));

        THeadlessServer server(Server(), {u"Srv"_s});
        server.Process.setProcessEnvironment(NoDesktop());
        QVERIFY(server.Start());
        QVERIFY2(QTest::qWaitFor([&] { return !devsim.Find(u"setup"_s, 0).isEmpty(); }, 15000),
                 server.Log.constData());
        TSetupTree station;
        TStationOperator op;
        StartStation(station, &op, port);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return station.ConnectNode->LinkState == TConnectNode::Connected; }, 10000),
            server.Log.constData());

        // A press of the first button: a ticket of queue 1 on the printer, its candidate at
        // the station.
        devsim.Send(u"press 0"_s);
        QVERIFY2(QTest::qWaitFor([&] { return devsim.Tickets().size() == 1; }, 10000),
                 server.Log.constData());
        QVERIFY(!devsim.Tickets().first().contains(u"error"_s));
        const QImage ticket(devsim.Tickets().first().value(u"file"_s).toString());
        QVERIFY(ticket.width() == 576 && ticket.height() > 300);
        QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Waiting; }, 5000));

        // The station calls: the display's big row shows the number.
        station.SendToEngine("*pD002");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto shown = devsim.Find(u"display"_s, 1);
                return !shown.isEmpty() &&
                       shown.last().value(u"rows"_s).toArray().at(0).toString() == u"100"_s;
            },
            5000));
        QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Calling; }, 5000));

        station.Shutdown();
        station.Operator = nullptr;
        QVERIFY2(Stop(server), server.Log.constData());
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
