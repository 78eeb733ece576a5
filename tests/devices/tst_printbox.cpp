// The print box on a simulated bus: its port and speed, key presses, printer and paper states,
// the printer-error recovery, a pulled adapter, texts for the user, malformed messages and the
// first-run defaults.
#include "devicefixture.h"

#include <QtTest>

using namespace lobrana::devices;

class TestPrintBox : public QObject {
    Q_OBJECT

private:
    static bool WaitConnected(TCPUNode* node) {
        return QTest::qWaitFor([&] { return node->ConnectState == TLinkNode::Connected; }, 8000);
    }

private slots:
    void firstRunDefaults() {
        TDeviceFixture f;
        f.Start();
        QVERIFY(f.Box);
        QCOMPARE(f.Boxes->PrintBoxes().size(), 1);
        QCOMPARE(f.Box->Caption, u"Tisková skříňka"_s);
        QCOMPARE(f.Box->ConnectState, int(TLinkNode::PortClosed));
        QVERIFY(f.Display);
        QCOMPARE(f.Display->Caption, u"Displej"_s);
        QCOMPARE(f.Display->HWNumber, 1);
        const QList<TRowNode*> rows = f.Display->Rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->Caption, u"Velká čísla"_s);
        QCOMPARE(rows[0]->Row, 0);
        QCOMPARE(rows[0]->Queues, 6);
        QCOMPARE(rows[0]->Show, 0);
        QVERIFY(rows[0]->Blink);
        QCOMPARE(rows[1]->Caption, u"Malá čísla"_s);
        QCOMPARE(rows[1]->Row, 1);
        QCOMPARE(rows[1]->Show, 1);
        // A second start finds them and adds nothing.
        f.Tree->CreateDefaults();
        QCOMPARE(f.Boxes->PrintBoxes().size(), 1);
        QCOMPARE(f.Box->Displays->Displays().size(), 1);
        QCOMPARE(f.Display->Rows().size(), 2);
    }

    void portAndSpeed_data() {
        QTest::addColumn<QVariant>("speed");
        QTest::addColumn<int>("expected");
        QTest::newRow("19200") << QVariant(19200) << int(TcmBaudrate::br19200);
        QTest::newRow("12345") << QVariant(12345) << int(TcmBaudrate::br57600);
        QTest::newRow("missing") << QVariant() << int(TcmBaudrate::br57600);
        QTest::newRow("115200") << QVariant(115200) << int(TcmBaudrate::br115200);
    }
    void portAndSpeed() {
        QFETCH(QVariant, speed);
        QFETCH(int, expected);
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.Configure(f.Box, [&](TRegistry& reg) {
            reg.WriteString(u"ComDevice"_s, bus.link);
            reg.WriteInteger(u"ComPort"_s, 7); // the device path wins
            if (speed.isValid())
                reg.WriteInteger(u"ComSpeed"_s, speed.toInt());
        });
        QVERIFY(f.Box->BusThread);
        QCOMPARE(int(f.Box->BusThread->GetBaudRate()), expected);
        QVERIFY(WaitConnected(f.Box));
        // Only the speed changes: the open port is set, not reopened.
        TVantrelThread* open = f.Box->BusThread.get();
        f.Configure(f.Box, [](TRegistry& reg) { reg.WriteInteger(u"ComSpeed"_s, 38400); });
        QCOMPARE(f.Box->BusThread.get(), open);
        QCOMPARE(f.Box->BusThread->GetBaudRate(), TcmBaudrate::br38400);
        // Another device: the old port closes and the new one opens.
        TSimBus other(f.LinkPath(u"other"_s));
        f.ConnectTo(other.link);
        QVERIFY(f.Box->BusThread);
        QCOMPARE(f.Box->PortName, other.link);
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !other.Events(u"setup"_s, 0).isEmpty() ||
                       !other.log.Frames(u"rx"_s, 0, u"W"_s).isEmpty();
            },
            5000));
        // No port at all: state 0 "Port neotevřen".
        f.Configure(f.Box, [](TRegistry& reg) {
            reg.DeleteValue(u"ComDevice"_s);
            reg.WriteInteger(u"ComPort"_s, 0);
        });
        QVERIFY(!f.Box->BusThread);
        QCOMPARE(TLinkNode::ConnectStateText(f.Box->ConnectState), u"Port neotevřen"_s);
        // A port that cannot be opened ends in state 0 too, with the reason.
        f.ConnectTo(f.LinkPath(u"missing"_s));
        QVERIFY(!f.Box->BusThread);
        QCOMPARE(f.Box->ConnectState, int(TLinkNode::PortClosed));
        QVERIFY(!f.Box->ErrorText.isEmpty());
    }

    void keys() {
        TDeviceFixture f;
        f.Start();
        lobrana::devsim::TSimConfig silent; // the messages counted are the key presses alone
        silent.announceAtStart = false;
        TSimBus bus(f.LinkPath(u"bus"_s), silent);
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q2 = f.Tree->QueuesNode->QueueByNumber(2);
        QVERIFY(q2);
        // 00000100: button 2 ("Odběry Injek.", queue 2) issues a candidate and beeps.
        QVERIFY(bus.Command(u"press 2"_s));
        QVERIFY(QTest::qWaitFor([&] { return q2->Candidates.size() == 1; }, 5000));
        QCOMPARE(f.Box->LastCandidate, q2->Candidates.first());
        QVERIFY(QTest::qWaitFor([&] { return !bus.Events(u"beep"_s).isEmpty(); }, 5000));
        QCOMPARE(bus.Events(u"beep"_s).first().value(u"data"_s).toString(), u"01 06 00"_s);
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->PressesHeld; }, 5000));
        // 00000010, then 00000110 while key 1 is held: the stuck key is named.
        QVERIFY(bus.Command(u"press 1"_s));
        QVERIFY(QTest::qWaitFor([&] { return q2->Candidates.size() == 2; }, 5000));
        // Presses count again once the candidate is on disk.
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->PressesHeld; }, 5000));
        QVERIFY(bus.Command(u"press 1 2"_s));
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->ErrorText.isEmpty(); }, 5000));
        QCOMPARE(f.Box->ErrorText, u"Asi je zaskočené tlačítko Sestra"_s);
        QCOMPARE(q2->Candidates.size(), 2);
        // Two keys stuck: their bits as a number.
        f.Box->SetErrorText({});
        QVERIFY(bus.Command(u"press 1 2"_s));
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->ErrorText.isEmpty(); }, 5000));
        QCOMPARE(f.Box->ErrorText, u"Asi je zaskočené tlačítko č:6"_s);
        QCOMPARE(f.Box->ReceivedCount, 4);
    }

    void bitIndex_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("index");
        QTest::newRow("none") << 0 << -1;
        QTest::newRow("0") << 1 << 0;
        QTest::newRow("2") << 4 << 2;
        QTest::newRow("7") << 128 << 7;
        QTest::newRow("two") << 6 << -1;
        QTest::newRow("all") << 255 << -1;
    }
    void bitIndex() {
        QFETCH(int, bits);
        QFETCH(int, index);
        QCOMPARE(TPrintBoxNode::BitIndex(bits), index);
    }

    // The printing cycle and the printer states, with the box's handlers driven directly.
    void printingCycle() {
        TDeviceFixture f;
        f.Start();
        TPrintBoxNode* box = f.Box;
        box->SetConnectState(TLinkNode::Connected);
        char reply = 0;
        box->SendTicket(2, 0, TPrintBoxNode::PrinterPrinting, QByteArray("\x10\x03", 2));
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterPrinting));
        QVERIFY(box->Printing);
        const QByteArray report("\0\0\0", 3);
        box->PrintBoxMessage('E', report, reply);
        QCOMPARE(reply, 'A');
        // Answered with the cut; ready only at the next "E".
        QVERIFY(!box->Printing);
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterPrinting));
        box->PrintBoxMessage('E', report, reply);
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterReady));
        QCOMPARE(box->PaperState, int(TPrintBoxNode::PaperEnough));

        // "N" 13: out of paper, printer unavailable, "Došel papír" once.
        f.Texts.clear();
        box->BusReply(nullptr, QByteArray(1, '\x13'), 'N');
        QCOMPARE(box->PaperState, int(TPrintBoxNode::PaperOut));
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterUnavailable));
        box->BusReply(nullptr, QByteArray(1, '\x13'), 'N');
        QCOMPARE(f.Outputs.Count(u"alert 001 %1"_s.arg(IEngineAudio::AlertPaperOut)), 1);
        QCOMPARE(f.PrinterStates().last(), qMakePair(3, 3));
        // Other refusals change nothing.
        box->BusReply(nullptr, QByteArray(1, '\x20'), 'N');
        box->BusReply(nullptr, QByteArray(), 'N');
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterUnavailable));
    }

    void messagesTooShort_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("length");
        QTest::newRow("E 2") << 0 << 'E' << 2;
        QTest::newRow("R 38") << 0 << 'R' << 38;
        QTest::newRow("K empty") << 0 << 'K' << 0;
        QTest::newRow("V empty") << 0 << 'V' << 0;
        QTest::newRow("display R 35") << 1 << 'R' << 35;
    }
    void messagesTooShort() {
        QFETCH(int, address);
        QFETCH(char, letter);
        QFETCH(int, length);
        TDeviceFixture f;
        f.Start();
        TVantrelPacket message;
        message.Address = std::uint8_t(address);
        message.Command = letter;
        message.Data = QByteArray(length, '\x01');
        std::uint8_t data = 0;
        char reply = 0;
        f.Box->BusMessage(message, data, reply);
        QCOMPARE(reply, 'N');
        QCOMPARE(f.Box->MalformedCount, 1);
        QCOMPARE(f.Box->ConnectState, int(TLinkNode::PortClosed));
        QCOMPARE(f.Box->Displays->Displays().size(), 1);
        QVERIFY(f.Box->SoftwareVersion.isEmpty());
        // The message whole is taken.
        message.Data = QByteArray(letter == 'R' ? 39 : 3, '\0');
        f.Box->BusMessage(message, data, reply);
        QCOMPARE(reply, 'A');
        QCOMPARE(f.Box->MalformedCount, 1);
    }

    // After an error the printer comes back through a test ticket 10 s after it reports ready;
    // a cutter jam gets the cut 00 00 first.
    void recovery() {
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TPrintBoxNode* box = f.Box;
        QVERIFY(bus.Command(u"fault 12"_s));
        box->SendTicket(2, 0, TPrintBoxNode::PrinterPrinting, QByteArray("\x10\x03", 2));
        QVERIFY(QTest::qWaitFor([&] { return box->AlertState == 5; }, 5000));
        QCOMPARE(f.Outputs.Count(u"alert 001 %1"_s.arg(IEngineAudio::AlertCutLock)), 1);
        QVERIFY(bus.Command(u"fault none"_s));
        QVERIFY(QTest::qWaitFor([&] { return box->PrinterState == 0; }, 5000));
        const int cutsBefore = int(bus.Events(u"cut"_s).size());
        f.Tick(100);
        QCOMPARE(box->AlertState, 5);
        f.Tick(1);
        QCOMPARE(box->AlertState, 3);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto cuts = bus.Events(u"cut"_s);
                return cuts.size() > cutsBefore &&
                       cuts.last().value(u"data"_s).toString() == u"00 00"_s;
            },
            5000));
        QVERIFY(!f.Outputs.Log.contains(u"ticket 001 -1 1"_s));
        // The cut's "E" (ready) must not push the test ticket back: it comes 10 s after it.
        f.Tick(101);
        QVERIFY(f.Outputs.Log.contains(u"ticket 001 -1 1"_s));
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterTestTicket));
        QCOMPARE(box->AlertState, 0);
    }

    // While an error stands, an empty print job probes the printer every 2 s; its refusal
    // re-arms the retry.
    void emptyJobRetry() {
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(bus.Command(u"fault 11"_s));
        f.Box->SendTicket(2, 0, TPrintBoxNode::PrinterPrinting, QByteArray("\x10\x03", 2));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->AlertState == 4; }, 5000));
        const int headers = int(bus.log.Frames(u"rx"_s, 0, u"P"_s).size());
        f.Tick(21);
        QVERIFY(QTest::qWaitFor(
            [&] { return bus.log.Frames(u"rx"_s, 0, u"P"_s).size() == headers + 1; }, 5000));
        QCOMPARE(bus.log.Frames(u"rx"_s, 0, u"P"_s).last().value(u"data"_s).toString(),
                 u"00 02 00 00"_s);
        // Refused again: 2 s more, then the next probe.
        QVERIFY(QTest::qWaitFor([&] { return f.Box->ErrorSince < 20000; }, 5000));
        f.Tick(21);
        QVERIFY(QTest::qWaitFor(
            [&] { return bus.log.Frames(u"rx"_s, 0, u"P"_s).size() == headers + 2; }, 5000));
        QCOMPARE(f.Box->PrinterState, int(TPrintBoxNode::PrinterOverheated));
    }

    // "X" is shown without holding the bus: the bus keeps polling while the text is up.
    void textForTheUser() {
        TDeviceFixture f;
        class TModalPrompt : public IUserPrompt {
        public:
            bool Confirm(const QString&) override { return false; }
            void Inform(const QString& text) override {
                Shown << text;
                Modal(); // a message box's own loop
            }
            QStringList Shown;
            std::function<void()> Modal;
        } prompt;
        f.Tree->Ports().SetPrompt(&prompt);
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        int pollsBefore = 0;
        int pollsAfter = 0;
        prompt.Modal = [&] {
            pollsBefore = int(bus.log.Frames(u"rx"_s, 0, u"W"_s).size());
            QTest::qWait(2500);
            pollsAfter = int(bus.log.Frames(u"rx"_s, 0, u"W"_s).size());
        };
        QVERIFY(bus.Command(u"text Dvířka otevřena"_s));
        QVERIFY(QTest::qWaitFor([&] { return !prompt.Shown.isEmpty(); }, 5000));
        QCOMPARE(prompt.Shown.first(), u"Dvířka otevřena"_s);
        // The message was answered and polls went on while the text was up.
        QVERIFY(!bus.Events(u"answered"_s, 0).isEmpty());
        QCOMPARE(bus.Events(u"answered"_s, 0).last().value(u"reply"_s).toString(), u"A"_s);
        QVERIFY2(pollsAfter >= pollsBefore + 2,
                 qPrintable(u"%1 -> %2"_s.arg(pollsBefore).arg(pollsAfter)));
    }

    // A pulled adapter: state 0, and the box comes back by itself when the path returns, with
    // its configuration sent again.
    void pulledAdapter() {
        TDeviceFixture f;
        f.Start();
        const QString path = f.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        f.ConnectTo(path);
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(bus->Command(u"announce 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->SoftwareVersion.isEmpty(); }, 5000));
        bus.reset();
        QVERIFY(
            QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::PortClosed; }, 5000));
        QVERIFY(!f.Box->BusThread);
        f.Tick(2 * TPrintBoxNode::ReopenTicks); // the path is gone: nothing to open
        QVERIFY(!f.Box->BusThread);
        bus = std::make_unique<TSimBus>(path);
        f.Tick(TPrintBoxNode::ReopenTicks);
        QVERIFY(f.Box->BusThread);
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(QTest::qWaitFor([&] { return !bus->Events(u"setup"_s, 0).isEmpty(); }, 5000));
        QVERIFY(
            QTest::qWaitFor([&] { return f.Display->ConnectState == TLinkNode::Connected; }, 8000));
    }

    // A print job whose end does not come, because the port closed (the simulator stopped
    // and a press came from the demo panel) or the printer hangs, is given up: its candidate
    // stays, marked as without a ticket, and the box takes presses again.
    void jobThatNeverEnds_data() {
        QTest::addColumn<bool>("portCloses");
        QTest::newRow("port closed") << true;
        QTest::newRow("end never comes") << false;
    }
    void jobThatNeverEnds() {
        QFETCH(bool, portCloses);
        TDeviceFixture f;
        f.Outputs.Print = true;
        f.Start();
        const QString path = f.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        f.ConnectTo(path);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        if (portCloses) {
            bus.reset();
            QVERIFY(QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::PortClosed; },
                                    5000));
            f.Tree->ButtonsNode->PressButton(0, f.Box);
            QVERIFY(QTest::qWaitFor([&] { return !f.NoTicketNumbers(2).isEmpty(); }, 5000));
        } else {
            QVERIFY(bus->Command(u"stall"_s));
            QVERIFY(bus->Command(u"press 0"_s));
            QVERIFY(QTest::qWaitFor(
                [&] { return f.Box->PrinterState == TPrintBoxNode::PrinterPrinting; }, 5000));
            f.Tick(TPrintBoxNode::JobTimeoutTicks);
            QCOMPARE(f.Box->PrinterState, int(TPrintBoxNode::PrinterPrinting));
            f.Tick(1);
        }
        QCOMPARE(q1->Candidates.size(), 1);
        const int first = q1->Candidates.first()->Number;
        QCOMPARE(f.Box->PrinterState, int(TPrintBoxNode::PrinterReady));
        QVERIFY(!f.Box->Printing);
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{first});
        if (portCloses) {
            bus = std::make_unique<TSimBus>(path);
            f.Tick(TPrintBoxNode::ReopenTicks);
            QVERIFY(WaitConnected(f.Box));
        } else {
            QVERIFY(bus->Command(u"stall off"_s));
        }
        // The next press issues and prints; the first stays without a ticket.
        const qsizetype printed = bus->Events(u"ticket"_s).size();
        QVERIFY(bus->Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return q1->Candidates.size() == 2; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return bus->Events(u"ticket"_s).size() > printed; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0; }, 5000));
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{first});
    }

    // While a pressed candidate's ticket waits for the disk the box takes no other press, so
    // that each ticket goes to its own candidate; a hold that the disk never ends lapses.
    void pressesHeldWhileTicketWaits() {
        TDeviceFixture f;
        f.Outputs.Print = true;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        f.Tree->ButtonsNode->PressButton(0, f.Box);
        QVERIFY(f.Box->PressesHeld);
        QVERIFY(QTest::qWaitFor([&] { return !f.Box->PressesHeld; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0; }, 5000));
        QCOMPARE(q1->Candidates.size(), 1);

        f.Tree->Ports().Devices().HoldPresses(f.Box, true);
        for (int press = 0; press < 2; ++press) {
            const int received = f.Box->ReceivedCount;
            QVERIFY(bus.Command(u"press 0"_s));
            QVERIFY(QTest::qWaitFor([&] { return f.Box->ReceivedCount > received; }, 5000));
        }
        QCOMPARE(q1->Candidates.size(), 1);
        f.Tick(TPrintBoxNode::JobTimeoutTicks + 1);
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return q1->Candidates.size() == 2; }, 5000));
    }

    // A box that goes away while the probe of its faulty printer is out, and comes back with
    // the printer mended, is probed again soon rather than after the probe's long wait.
    void faultyBoxThatComesBackIsProbed() {
        TDeviceFixture f;
        f.Outputs.Print = true;
        f.Start();
        const QString path = f.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        f.ConnectTo(path);
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(bus->Command(u"fault 13"_s));
        QVERIFY(bus->Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->AlertState == 3; }, 5000));
        bus.reset();
        QVERIFY(
            QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::PortClosed; }, 5000));
        f.Tick(21); // the probe goes nowhere
        bus = std::make_unique<TSimBus>(path);
        f.Tick(TPrintBoxNode::ReopenTicks);
        QVERIFY(WaitConnected(f.Box));
        f.Tick(21);
        QVERIFY(
            QTest::qWaitFor([&] { return !bus->log.Frames(u"rx"_s, 0, u"P"_s).isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0; }, 5000));
        f.Tick(101); // the crossed test ticket; then the box takes presses again
        QVERIFY(QTest::qWaitFor([&] { return f.Box->AlertState == 0; }, 5000));
    }

    // A box whose port closes or that stops answering is reported to the operators as lost
    // (printer state 7), also in the full state, until it answers again. A box without a port
    // is not set up rather than lost.
    void lostBoxIsReported_data() {
        QTest::addColumn<bool>("portCloses");
        QTest::newRow("port closed") << true;
        QTest::newRow("silent") << false;
    }
    void lostBoxIsReported() {
        QFETCH(bool, portCloses);
        TDeviceFixture f;
        f.Start();
        const QString path = f.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        f.ConnectTo(path);
        QVERIFY(WaitConnected(f.Box));
        auto lastPrinterState = [&] {
            const QList<QPair<int, int>> states = f.PrinterStates();
            return states.isEmpty() ? -1 : states.last().first;
        };
        if (portCloses)
            bus.reset();
        else
            QVERIFY(bus->Command(u"silent"_s));
        QVERIFY(QTest::qWaitFor([&] { return lastPrinterState() == 7; }, 8000));
        f.Texts.clear();
        EngineCommands::ExecuteText(*f.Tree, "*pX");
        QCOMPARE(lastPrinterState(), 7);
        if (portCloses) {
            bus = std::make_unique<TSimBus>(path);
            f.Tick(TPrintBoxNode::ReopenTicks);
        } else {
            QVERIFY(bus->Command(u"silent off"_s));
        }
        QVERIFY(WaitConnected(f.Box));
        QCOMPARE(lastPrinterState(), 0);
        f.Configure(f.Box, [](TRegistry& reg) { reg.DeleteValue(u"ComDevice"_s); });
        QCOMPARE(f.Box->ConnectState, int(TLinkNode::PortClosed));
        QCOMPARE(lastPrinterState(), 0);
    }

    // The printer refuses a ticket: its candidate is marked without a ticket. The empty jobs
    // that probe the printer meanwhile keep the interrupted job, so the printer's report after
    // the repair is answered with the cut; the crossed test ticket that follows carries the
    // candidate's number, and with it printed the mark goes.
    void refusedTicket() {
        TDeviceFixture f;
        f.Outputs.Print = true;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        QVERIFY(bus.Command(u"fault 11"_s));
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->AlertState == 4; }, 5000));
        QCOMPARE(q1->Candidates.size(), 1);
        const int number = q1->Candidates.first()->Number;
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{number});
        const qsizetype headers = bus.log.Frames(u"rx"_s, 0, u"P"_s).size();
        f.Tick(21);
        QVERIFY(QTest::qWaitFor([&] { return bus.log.Frames(u"rx"_s, 0, u"P"_s).size() > headers; },
                                5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->ErrorSince < 20000; }, 5000));
        QVERIFY(f.Box->Printing);
        QVERIFY(bus.Command(u"fault none"_s));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto cuts = bus.Events(u"cut"_s);
                return !cuts.isEmpty() && cuts.last().value(u"data"_s).toString() == u"00 64"_s;
            },
            5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0; }, 5000));
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{number});
        f.Tick(101);
        QVERIFY(f.Outputs.Log.contains(u"ticket 001 %1 1"_s.arg(number)));
        QVERIFY(QTest::qWaitFor([&] { return f.NoTicketNumbers(2).isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0; }, 5000));
    }

    // A ticket that cannot be coded leaves its candidate without one; a refusal with no press
    // behind it (a queue whose file cannot be written issues nobody) marks nobody.
    void ticketNotCoded() {
        TDeviceFixture f;
        f.Outputs.Refuse = true;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return !f.NoTicketNumbers(2).isEmpty(); }, 5000));
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{q1->Candidates.first()->Number});
        QCOMPARE(f.Box->ErrorText, u"Lístek nelze připravit"_s);
        QCOMPARE(f.Box->PrinterState, int(TPrintBoxNode::PrinterReady));
        f.Outputs.Refuse = false;
        f.Outputs.Print = true;
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor(
            [&] { return bus.Events(u"ticket"_s).size() == 1 && f.Box->PrinterState == 0; }, 5000));
        f.Box->TicketRefused(u"Soubor fronty nelze zapsat"_s);
        QCOMPARE(f.NoTicketNumbers(2), QList<int>{q1->Candidates.first()->Number});
    }

    // A box that never announces itself gets its configuration when the wait runs out, and
    // from then on at once whenever it comes back; its announcement ends the forcing.
    void forcedConfigurationOnReturn() {
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        auto setups = [&] { return bus.Events(u"setup"_s, 0).size(); };
        f.Tick(149);
        QCOMPARE(setups(), 0);
        f.Tick(1);
        QVERIFY(QTest::qWaitFor([&] { return setups() == 1; }, 5000));
        QVERIFY(f.Box->ConfigForced);
        QVERIFY(bus.Command(u"silent on 0"_s));
        QVERIFY(
            QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::NotConnected; }, 8000));
        QVERIFY(bus.Command(u"silent off 0"_s));
        QVERIFY(WaitConnected(f.Box));
        QVERIFY(QTest::qWaitFor([&] { return setups() == 2; }, 5000));
        QVERIFY(bus.Command(u"announce 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return setups() == 3; }, 5000));
        QVERIFY(!f.Box->ConfigForced);
    }

    // What the staff read about a port is Czech.
    void portTextsAreCzech() {
        TDeviceFixture f;
        f.Start();
        f.ConnectTo(f.LinkPath(u"missing"_s));
        QCOMPARE(f.Box->ErrorText,
                 u"Port %1 nelze otevřít: port neexistuje (je převodník zapojen?)"_s.arg(
                     f.LinkPath(u"missing"_s)));
        const QString path = f.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        f.ConnectTo(path);
        QVERIFY(WaitConnected(f.Box));
        bus.reset();
        QVERIFY(
            QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::PortClosed; }, 5000));
        QCOMPARE(f.Box->ErrorText, u"Port přestal pracovat (převodník odpojen?)"_s);
    }

    // A deleted candidate and a deleted print box leave nothing dangling.
    void noDanglingReferences() {
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        f.Tree->ButtonsNode->PressButton(0, f.Box);
        QCOMPARE(q1->Candidates.size(), 1);
        TCandidate* c = q1->Candidates.first();
        QCOMPARE(f.Box->LastCandidate, c);
        q1->DeleteCandidate(c->Number);
        QVERIFY(q1->Candidates.isEmpty());
        QCOMPARE(f.Box->LastCandidate, nullptr);
        // The box goes while the simulator floods it with messages.
        for (int i = 0; i < 20; ++i)
            bus.sim->Post(u"press 0"_s);
        QTest::qWait(50);
        f.Tree->RemoveNode(f.Box, true);
        QTest::qWait(300);
        QVERIFY(f.Boxes->PrintBoxes().isEmpty());
    }
};

QTEST_MAIN(TestPrintBox)
#include "tst_printbox.moc"
