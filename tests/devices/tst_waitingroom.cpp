// A whole waiting room through the real programs: `lobrana --headless` as the server with its
// print box on lobrana-devsim's link, and a station connected over TCP. The simulator decodes
// the printed tickets to PNG files (kept under the build's artifacts).
#include "support/ink.h"
#include "support/programs.h"
#include "support/testenv.h"

#include "app/wiring.h"
#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "store/registry.h"
#include "tickets/ticketlayout.h"
#include "tickets/ticketrender.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// A default layout drawn here for the values, as a printer decodes it.
QImage DefaultTicket(TLayoutBuilder layout, const TTicketValues& values) {
    TFormPrint form;
    form.Render({}, layout, values, false);
    QString error;
    const QImage image =
        DecodePrintData(EncodeTicket(form.Platno, form.UsedHeight, 1).Data, &error);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QImage Printed(const QJsonObject& ticket) {
    return QImage(ticket.value(u"file"_s).toString()).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

class TestWaitingRoom : public QObject {
    Q_OBJECT
private slots:
    void pressCallEnterAndReconnect() {
        TTestEnv env;
        const QString link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
        const quint16 port = FreePort();
        const QString tickets =
            qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts/waiting-room-tickets"_s;
        QDir(tickets).removeRecursively();
        auto devsim = std::make_unique<TDevsimProcess>(link, tickets);
        QVERIFY(devsim->Process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000));

        // The server's configuration: its print box on the simulator's link, a door lock on
        // input 0 for queue 1 that moves the called candidate on.
        QVERIFY(WriteServerConfiguration(port, link, [](TRegistry& reg) {
            bool ok = reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001\\Door Locks\\001"_s, true);
            reg.WriteString(u"Name"_s, u"Dveře"_s);
            reg.WriteInteger(u"HWNumber"_s, 0);
            reg.WriteInteger(u"Queues"_s, 2);
            reg.WriteInteger(u"Sensor"_s, 1);
            reg.WriteBool(u"ChangeState"_s, true);
            // The nurse's queue (button 1) prints the refusal ticket while it is closed.
            ok = ok && reg.OpenKey(RootKeyPath(0) + u"\\Queues\\002"_s, true);
            reg.WriteString(u"Name"_s, u"K sestře"_s);
            reg.WriteInteger(u"Min"_s, 10);
            reg.WriteInteger(u"Max"_s, 99);
            reg.WriteInteger(u"Unabled Action"_s, 1);
            return ok;
        }));

        THeadlessServer headless;
        QVERIFY(headless.Start());
        QProcess& server = headless.Process;
        QByteArray& serverLog = headless.Log;
        // Connected and configured: the announcement was answered with the configuration.
        QVERIFY2(QTest::qWaitFor([&] { return !devsim->Find(u"setup"_s, 0).isEmpty(); }, 15000),
                 serverLog.constData());

        // The station.
        TSetupTree station;
        TStationOperator op;
        StartStation(station, &op, port);
        QVERIFY(QTest::qWaitFor(
            [&] { return station.ConnectNode->LinkState == TConnectNode::Connected; }, 10000));

        // A press of button 0 issues a candidate of queue 1 that the station sees.
        devsim->Send(u"press 0"_s);
        QVERIFY2(QTest::qWaitFor([&] { return op.State(2, 100) >= 0; }, 10000),
                 serverLog.constData());
        QCOMPARE(op.State(2, 100), int(TCandidate::Waiting));
        // Its ticket carries the welcome, the arrival time and the number, as drawn here.
        QVERIFY(QTest::qWaitFor([&] { return devsim->Tickets().size() == 1; }, 10000));
        QVERIFY(!devsim->Tickets().first().contains(u"error"_s));
        const QImage ticket = Printed(devsim->Tickets().first());
        TTicketValues values;
        values.Number = 100;
        values.Position = 1;
        values.Arrival = op.Issued(2, 100);
        const QImage expected = DefaultTicket(BuildTicketLayout, values);
        expected.save(tickets + u"/expected-0001.png"_s, "PNG");
        QVERIFY(ticket == expected);
        for (const QRect& box :
             {QRect(0, 0, 576, 80), QRect(0, 80, 576, 40), QRect(0, 180, 576, 320)})
            QVERIFY(Ink(ticket, box) > 400);
        values.Arrival += 1.0 / 24; // an hour later: the drawing carries the time
        QVERIFY(ticket != DefaultTicket(BuildTicketLayout, values));
        QVERIFY(QTest::qWaitFor([&] { return op.PrinterState() == 0; }, 5000));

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

        // A cutter jam reaches the station with the next print job; when the printer is ready
        // again the jam is cut 10 s later and the crossed test ticket follows 10 s after that.
        devsim->Send(u"fault 12"_s);
        devsim->Send(u"press 0"_s);
        QVERIFY(QTest::qWaitFor([&] { return op.HadPrinterState(5); }, 5000));
        // The refused ticket's candidate is marked at the station as without a ticket.
        auto noTicket = [&] {
            QList<int> numbers;
            for (const auto& m : op.Messages)
                if (m.Letter == 'U' && m.Id == 2)
                    numbers = m.Numbers;
            return numbers;
        };
        QVERIFY(QTest::qWaitFor([&] { return noTicket() == QList<int>{101}; }, 5000));
        devsim->Send(u"fault none"_s);
        auto cutAt = [&](const QString& data) {
            for (const QJsonObject& o : devsim->Find(u"cut"_s))
                if (o.value(u"data"_s).toString() == data)
                    return o.value(u"at_ms"_s).toDouble();
            return -1.0;
        };
        QVERIFY(QTest::qWaitFor([&] { return cutAt(u"00 64"_s) >= 0; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return cutAt(u"00 00"_s) >= 0; }, 15000));
        const double jamCut = cutAt(u"00 00"_s) - cutAt(u"00 64"_s);
        QVERIFY2(jamCut >= 9500 && jamCut <= 12000, qPrintable(QString::number(jamCut)));
        QVERIFY(QTest::qWaitFor([&] { return devsim->Tickets().size() == 2; }, 15000));
        // The crossed test ticket carries its number: with it printed, the mark goes.
        QVERIFY(QTest::qWaitFor([&] { return noTicket().isEmpty(); }, 5000));
        double headerAt = -1;
        for (const QJsonObject& o : devsim->Find(u"print-header"_s))
            if (o.value(u"lines"_s).toInt() > 0)
                headerAt = o.value(u"at_ms"_s).toDouble();
        const double testTicket = headerAt - cutAt(u"00 00"_s);
        QVERIFY2(testTicket >= 9500 && testTicket <= 12000,
                 qPrintable(QString::number(testTicket)));
        QVERIFY(op.HadPrinterState(2));
        const QImage crossed = Printed(devsim->Tickets().last());
        const int bottom = crossed.height() - 2;
        for (const QPoint p : {QPoint(1, 1), QPoint(574, 1), QPoint(1, bottom), QPoint(574, bottom),
                               QPoint(288, crossed.height() / 2)})
            QVERIFY2(Black(crossed, p.x(), p.y()), qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
        QVERIFY(Ink(crossed, QRect(0, 180, 576, 320)) > 5000); // the number of 101
        QVERIFY(QTest::qWaitFor([&] { return op.PrinterState() == 0; }, 5000));

        // The nurse's queue closed: button 1 prints the refusal ticket.
        station.SendToEngine(StationMessage::SetQueueOpen(4, false));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto& m : op.Messages)
                    if (m.Letter == 'K' && m.Id == 4 &&
                        m.Body.size() == StationMessage::QueueStateSize &&
                        StationMessage::ReadQueueState(m.Body.constData()).Open == 0)
                        return true;
                return false;
            },
            5000));
        devsim->Send(u"press 1"_s);
        QVERIFY(QTest::qWaitFor([&] { return devsim->Tickets().size() == 3; }, 10000));
        QVERIFY(Printed(devsim->Tickets().last()) == DefaultTicket(BuildDenyLayout, {}));

        // The simulator dies and comes back on the same path: the box is back without a
        // restart of the server.
        ::kill(pid_t(devsim->Process.processId()), SIGKILL);
        devsim->Process.waitForFinished(5000);
        QVERIFY(QTest::qWaitFor([&] { return serverLog.contains("a device is not connected"); },
                                15000));
        // Every desk sees the box as not connected, and the log says so.
        QVERIFY(QTest::qWaitFor([&] { return op.PrinterState() == 7; }, 15000));
        QVERIFY2(
            QTest::qWaitFor([&] { return serverLog.contains("printer box not connected"); }, 5000),
            serverLog.constData());
        devsim = std::make_unique<TDevsimProcess>(link, tickets);
        QVERIFY(devsim->Process.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return !devsim->Find(u"setup"_s, 0).isEmpty(); }, 20000),
                 serverLog.constData());
        const qsizetype lost = serverLog.lastIndexOf("a device is not connected");
        QVERIFY(QTest::qWaitFor(
            [&] { return serverLog.indexOf("all devices are connected", lost) > lost; }, 20000));
        // The box answers again: its real state returns to the desks and the log tells.
        QVERIFY(QTest::qWaitFor([&] { return op.PrinterState() == 0; }, 5000));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return serverLog.indexOf("printer ready again", lost) > lost; }, 5000),
                 serverLog.constData());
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
