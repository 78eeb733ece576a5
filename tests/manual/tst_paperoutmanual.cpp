// From outside: `lobrana --headless` as the server with its print box on lobrana-devsim's link,
// and the desk's main window as a station over TCP. The simulator runs out of paper; the desk
// shows the printer's state and the shipped manual page on putting in a new roll.
#include "operator/operatortestkit.h"
#include "support/programs.h"
#include "support/testenv.h"

#include "app/wiring.h"
#include "engine/connectnode.h"
#include "engine/setuptree.h"
#include "manual/formhelp.h"
#include "operator/formmainlobrana.h"
#include "operator/formprinterstatus.h"
#include "store/registry.h"

#include <QLabel>
#include <QTextEdit>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestPaperOutManual : public QObject {
    Q_OBJECT
private slots:
    void paperOutOpensTheManual();
};

void TestPaperOutManual::paperOutOpensTheManual() {
    TTestEnv env;
    QVERIFY(PrepareProgramFolder());
    const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
    const quint16 port = FreePort();
    TDevsimProcess devsim(link);
    QVERIFY(devsim.Process.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));

    QVERIFY(WriteServerConfiguration(port, link));
    THeadlessServer headless;
    QVERIFY(headless.Start());
    QProcess& server = headless.Process;
    const QByteArray& serverLog = headless.Log;
    QVERIFY2(QTest::qWaitFor([&] { return !devsim.Find(u"setup"_s, 0).isEmpty(); }, 15000),
             serverLog.constData());

    // The desk: the main window as the operator side of a station.
    SetConfigurationName(u"Sta"_s);
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true));
        reg.WriteInteger(u"ComputerType"_s, TConnectNode::Station);
        reg.WriteInteger(u"Port"_s, port);
        reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
    }
    auto station = std::make_unique<TSetupTree>();
    RegisterSubsystems(*station);
    auto desk = std::make_unique<TFormMainLobrana>(nullptr);
    desk->SetTree(station.get());
    station->Operator = desk.get();
    station->Start();
    SetConfigurationName({});
    QVERIFY(QTest::qWaitFor(
        [&] { return station->ConnectNode->LinkState == TConnectNode::Connected; }, 10000));

    // The printer is ready first: a test ticket still being printed would stand for a repaired
    // fault and release the paper topic at once.
    QVERIFY(QTest::qWaitFor(
        [&] { return desk->PrintBox(1).Known && desk->PrintBox(1).Printer == 0; }, 10000));
    devsim.Send(u"paper 2"_s);
    QVERIFY2(
        QTest::qWaitFor([&] { return desk->PrinterStatus() && desk->PrinterStatus()->isVisible(); },
                        10000),
        serverLog.constData());
    auto* help = dynamic_cast<TFormHelp*>(desk->ManualWindowIfBuilt());
    QVERIFY(help);
    QVERIFY(QTest::qWaitFor([&] { return help->isVisible(); }, 5000));
    QCOMPARE(help->Topic(), u"Vložení nového papíru"_s);
    QVERIFY(help->HoldTopic());
    QCOMPARE(help->Page(), 1);
    QVERIFY(help->PageCount() >= 1);
    // The shipped page: its text and its drawing.
    QVERIFY(QFileInfo::exists(help->PagePath(1) + u".rtf"_s));
    QVERIFY(!help->Editor->toPlainText().trimmed().isEmpty());
    QVERIFY(help->Obrazek->isVisible());
    QVERIFY(!help->Obrazek->pixmap().isNull());
    SaveShot(desk->PrinterStatus(), u"paper-out-printer-status"_s);
    SaveShot(help, u"paper-out-manual"_s);

    station->Shutdown();
    station->Operator = nullptr;
    desk.reset();
    station.reset();
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(15000));
    QCOMPARE(server.exitCode(), 0);
}

QTEST_MAIN(TestPaperOutManual)
#include "tst_paperoutmanual.moc"
