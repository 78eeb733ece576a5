// A whole waiting room through the real programs: `lobrana --headless` as the server with its
// print box on lobrana-devsim's link, and a station connected over TCP.
#include "support/programs.h"
#include "support/testenv.h"

#include "app/wiring.h"
#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "store/registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestWaitingRoom : public QObject {
    Q_OBJECT
private slots:
    void pressCallEnterAndReconnect() {
        TTestEnv env;
        const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
        const quint16 port = FreePort();
        auto devsim = std::make_unique<TDevsimProcess>(link);
        QVERIFY(devsim->Process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));

        // The server's configuration: its print box on the simulator's link, a door lock on
        // input 0 for queue 1 that moves the called candidate on.
        SetConfigurationName(u"Srv"_s);
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true));
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Server);
            reg.WriteInteger(u"Port"_s, port);
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001"_s, true));
            reg.WriteString(u"Name"_s, u"Tisková skříňka"_s);
            reg.WriteString(u"ComDevice"_s, link);
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001\\Door Locks\\001"_s, true));
            reg.WriteString(u"Name"_s, u"Dveře"_s);
            reg.WriteInteger(u"HWNumber"_s, 0);
            reg.WriteInteger(u"Queues"_s, 2);
            reg.WriteInteger(u"Sensor"_s, 1);
            reg.WriteBool(u"ChangeState"_s, true);
        }
        TConfigStore::CloseHives();
        SetConfigurationName({});

        QProcess server;
        QByteArray serverLog;
        QObject::connect(&server, &QProcess::readyReadStandardError,
                         [&] { serverLog += server.readAllStandardError(); });
        server.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")), {u"--headless"_s, u"Srv"_s});
        QVERIFY(server.waitForStarted());
        // Connected and configured: the announcement was answered with the configuration.
        QVERIFY2(QTest::qWaitFor([&] { return !devsim->Find(u"setup"_s, 0).isEmpty(); }, 15000),
                 serverLog.constData());

        // The station.
        SetConfigurationName(u"Sta"_s);
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true));
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Station);
            reg.WriteInteger(u"Port"_s, port);
            reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
        }
        TSetupTree station;
        RegisterSubsystems(station);
        TStationOperator op;
        station.Operator = &op;
        station.Start();
        SetConfigurationName({});
        QVERIFY(QTest::qWaitFor(
            [&] { return station.ConnectNode->LinkState == TConnectNode::Connected; }, 10000));

        // A press of button 0 issues a candidate of queue 1 that the station sees.
        devsim->Send(u"press 0"_s);
        QVERIFY2(QTest::qWaitFor([&] { return op.State(2, 100) >= 0; }, 10000),
                 serverLog.constData());
        QCOMPARE(op.State(2, 100), int(TCandidate::Waiting));

        // "*pD" from the station: row 0 of display 1 shows the number, blinking.
        const int displaysBefore = int(devsim->Find(u"display"_s, 1).size());
        QElapsedTimer call;
        call.start();
        station.SendToEngine("*pD002");
        auto shows = [&] {
            const auto d = devsim->Find(u"display"_s, 1);
            const auto b = devsim->Find(u"blink"_s, 1);
            return d.size() > displaysBefore &&
                   d.last().value(u"rows"_s).toArray().at(0).toString() == u"100"_s &&
                   !b.isEmpty() && b.last().value(u"rows"_s).toArray().at(0).toInt() == 8;
        };
        QVERIFY(QTest::qWaitFor(shows, 5000));
        qInfo("called number shown after %lld ms", call.elapsed());
        QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Calling; }, 5000));

        // The door opens: the called candidate is being served.
        devsim->Send(u"door 0 1"_s);
        QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::BeingServed; }, 5000));

        // Paper running low reaches the station as "*pP".
        devsim->Send(u"paper 1"_s);
        auto paper = [&](int state) {
            for (const auto& m : op.Messages)
                if (m.Letter == 'P' && m.Value2 == state)
                    return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor([&] { return paper(2); }, 5000));

        // The simulator dies and comes back on the same path: the box is back without a
        // restart of the server.
        ::kill(pid_t(devsim->Process.processId()), SIGKILL);
        devsim->Process.waitForFinished(5000);
        QVERIFY(QTest::qWaitFor([&] { return serverLog.contains("a device is not connected"); },
                                15000));
        devsim = std::make_unique<TDevsimProcess>(link);
        QVERIFY(devsim->Process.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return !devsim->Find(u"setup"_s, 0).isEmpty(); }, 20000),
                 serverLog.constData());
        const qsizetype lost = serverLog.lastIndexOf("a device is not connected");
        QVERIFY(QTest::qWaitFor(
            [&] { return serverLog.indexOf("all devices are connected", lost) > lost; }, 20000));
        QCOMPARE(server.state(), QProcess::Running);

        station.Shutdown();
        station.Operator = nullptr;
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(15000));
        QCOMPARE(server.exitCode(), 0);
    }
};

QTEST_MAIN(TestWaitingRoom)
#include "tst_waitingroom.moc"
