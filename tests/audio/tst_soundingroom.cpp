// The waiting room heard through the real programs: `lobrana --headless` as the server with its
// print box on lobrana-devsim's link and a private null sink as its sound card, a station over
// TCP. The server's log names each announcement as it starts; the sink's monitor shows it is heard.
#include "pulsefixture.h"
#include "support/programs.h"
#include "support/testenv.h"

#include "app/wiring.h"
#include "audio/announcer.h"
#include "audio/audiosubsystem.h"
#include "engine/connectnode.h"
#include "engine/setuptree.h"
#include "store/registry.h"

#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestSoundingRoom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(Pulse.Start(1)); }
    void ticketAndCallAreHeard();
    void cleanupTestCase() { Pulse.Stop(); }

private:
    TPulseFixture Pulse;
};

void TestSoundingRoom::ticketAndCallAreHeard() {
    TTestEnv env;
    const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
    const quint16 port = FreePort();
    TDevsimProcess devsim(link);
    QVERIFY(devsim.Process.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));

    // The server: its print box on the link; queue 1 (button 0) also announces a new ticket.
    QVERIFY(WriteServerConfiguration(port, link, [](TRegistry& reg) {
        bool ok = reg.OpenKey(RootKeyPath(0) + u"\\Queues\\001"_s, true);
        reg.WriteString(u"Name"_s, u"K lékaři"_s);
        reg.WriteInteger(u"Min"_s, 100);
        reg.WriteInteger(u"Max"_s, 999);
        reg.WriteInteger(u"Count Out"_s, 5);
        reg.WriteInteger(u"Repeat Time"_s, 3);
        ok = ok && reg.OpenKey(u"Audio Output\\AlertPrintTicket"_s, true);
        reg.WriteBool(u"PlayAlert"_s, true);
        return ok;
    }));

    THeadlessServer headless;
    QVERIFY(headless.Start());
    QProcess& server = headless.Process;
    const QByteArray& serverLog = headless.Log;
    QVERIFY2(QTest::qWaitFor([&] { return !devsim.Find(u"setup"_s, 0).isEmpty(); }, 15000),
             serverLog.constData());

    TSetupTree station;
    TStationOperator op;
    StartStation(station, &op, port);
    QVERIFY(QTest::qWaitFor(
        [&] { return station.ConnectNode->LinkState == TConnectNode::Connected; }, 10000));
    // Whatever the sink hears comes from the server: the station announces nothing.
    int stationFiles = 0;
    if (TAudioSubsystem* own = TAudioSubsystem::Of(&station))
        connect(&own->Announcer(), &TAnnouncer::FileStarted, this, [&] { ++stationFiles; });

    // Before anything happens the sink is silent.
    const QString quiet = QDir(Pulse.Path()).filePath(u"quiet.wav"_s);
    {
        TMonitorRecording rec(u"card1"_s, quiet);
        QTest::qWait(1000);
    }
    QVERIFY(SoxRms(quiet) >= 0);
    QVERIFY2(SoxRms(quiet) < 0.001, qPrintable(QString::number(SoxRms(quiet))));

    // Heard: the announcement starts with the files expected and the sink plays it within the
    // next two seconds.
    auto heard = [&](const QByteArray& files, const QString& wav, const auto& action) {
        const qsizetype from = serverLog.size();
        TMonitorRecording rec(u"card1"_s, wav);
        action();
        const QByteArray line = "announcement on sound card 0: " + files;
        if (!QTest::qWaitFor([&] { return serverLog.indexOf(line, from) >= 0; }, 10000))
            return false;
        QTest::qWait(2000);
        rec.Finish();
        return SoxRms(wav) > 0.01;
    };

    // A press of button 0 issues ticket 100 and announces it.
    QVERIFY2(heard("Vytištěn nový lístek před.WAV, 1.WAV, 0.WAV, 0.WAV, Vytištěn nový lístek "
                   "po.WAV\n",
                   QDir(Pulse.Path()).filePath(u"ticket.wav"_s),
                   [&] { devsim.Send(u"press 0"_s); }),
             serverLog.constData());
    QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Waiting; }, 5000));

    // "*pD" from the station calls 100 aloud.
    QVERIFY2(heard("Vstoupí další před.WAV, 1.WAV, 0.WAV, 0.WAV, Vstoupí další po.WAV\n",
                   QDir(Pulse.Path()).filePath(u"call.wav"_s),
                   [&] { station.SendToEngine("*pD002"); }),
             serverLog.constData());
    QVERIFY(QTest::qWaitFor([&] { return op.State(2, 100) == TCandidate::Calling; }, 5000));
    QCOMPARE(stationFiles, 0);

    station.Shutdown();
    station.Operator = nullptr;
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(15000));
    QCOMPARE(server.exitCode(), 0);
}

QTEST_MAIN(TestSoundingRoom)
#include "tst_soundingroom.moc"
