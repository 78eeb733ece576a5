// Displays and their rows: digit and blink data, the shows, the staggered configuration,
// registration of announcing displays, the rotation over queues and the calling cycle's blocked
// queues.
#include "devicefixture.h"

#include <QtTest>

class TestDisplays : public QObject {
    Q_OBJECT

private:
    static TRowNode* Row(TDeviceFixture& f, int index) { return f.Display->Rows().value(index); }
    static QByteArray Hex(const QByteArray& bytes) { return bytes.toHex(' '); }

private slots:
    // A row showing "5" with blinking on: 00 00 6D in bytes 3 to 5; 01 and Frequency × 2 in
    // blink bytes 2 and 3 for Duration ticks, then 00 00; the screen copy blinks meanwhile.
    void blinkingRow() {
        TDeviceFixture f;
        f.Start();
        TRowNode* row = Row(f, 1);
        f.Configure(row, [](TRegistry& reg) {
            reg.WriteInteger(u"Show"_s, 0);
            reg.WriteBool(u"Stop"_s, false);
            reg.WriteInteger(u"Queues"_s, 0);
            reg.WriteInteger(u"Duration"_s, 30);
        });
        row->SetText(u"5"_s);
        QCOMPARE(Hex(f.Display->DigitData().mid(3, 3)), QByteArray("00 00 6d"));
        QCOMPARE(Hex(f.Display->BlinkData().mid(2, 2)), QByteArray("01 08"));
        QCOMPARE(row->ScreenText(), u"5"_s);
        f.Tick(4);
        QVERIFY(row->DarkPhase);
        QCOMPARE(row->ScreenText(), QString());
        QCOMPARE(row->RowText(false), u"  5"_s);
        f.Tick(4);
        QVERIFY(!row->DarkPhase);
        f.Tick(21);
        QCOMPARE(Hex(f.Display->BlinkData().mid(2, 2)), QByteArray("01 08"));
        f.Tick(1);
        QCOMPARE(Hex(f.Display->BlinkData()), Hex(QByteArray(10, '\0')));
        QCOMPARE(row->ScreenText(), u"5"_s);
        QCOMPARE(Hex(f.Display->DigitData().mid(3, 3)), QByteArray("00 00 6d"));
    }

    void segmentCodes() {
        const QString text = u"0123456789-x "_s;
        QByteArray codes;
        for (QChar c : text)
            codes.append(char(TDisplayNode::SegmentCode(c)));
        QCOMPARE(Hex(codes), QByteArray("3f 06 5b 4f 66 6d 7d 07 7f 6f 40 00 00"));
    }

    // A row with show 0 and no call: "---" or dark, or the last number when Stop is off.
    void stopAndStart_data() {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QByteArray>("digits");
        QTest::newRow("stop, start") << true << true << QByteArray("40 40 40");
        QTest::newRow("stop, no start") << true << false << QByteArray("00 00 00");
        QTest::newRow("no stop") << false << true << QByteArray("00 06 6d");
    }
    void stopAndStart() {
        QFETCH(bool, stop);
        QFETCH(bool, start);
        QFETCH(QByteArray, digits);
        TDeviceFixture f;
        f.Start();
        TRowNode* row = Row(f, 0);
        f.Configure(row, [&](TRegistry& reg) {
            reg.WriteBool(u"Stop"_s, stop);
            reg.WriteBool(u"Start"_s, start);
        });
        row->SetText(u"15"_s);
        f.Tick();
        QCOMPARE(Hex(f.Display->DigitData().first(3)), digits);
    }

    // Closing the waiting room darkens every display at once; opening shows the rows again.
    void closedWaitingRoomIsDark() {
        TDeviceFixture f;
        f.Start();
        lobrana::devsim::TSimConfig config = TBusFixture::Quiet();
        config.displays = {{1, 2}, {2, 2}};
        TSimBus bus(f.LinkPath(u"bus"_s), config);
        f.Box->Displays->FindOrAddDisplay(2, u"Druhý"_s)->FindOrAddRow(0, u"R"_s, 6, false, 0);
        f.ConnectTo(bus.link);
        auto rowsOf = [&](int addr) {
            const auto shown = bus.Events(u"display"_s, addr);
            return shown.isEmpty() ? QVariantList()
                                   : shown.last().value(u"rows"_s).toArray().toVariantList();
        };
        // Display 1: both default rows wait for a number; display 2: one row.
        const QVariantList both{u"---"_s, u"---"_s};
        const QVariantList one{u"---"_s, u"   "_s};
        const QVariantList dark{u"   "_s, u"   "_s};
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(1) == both && rowsOf(2) == one; }, 8000));
        f.Host.SetOpened(false);
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(1) == dark && rowsOf(2) == dark; }, 3000));
        f.Host.SetOpened(true);
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(1) == both && rowsOf(2) == one; }, 3000));
    }

    // A display with hardware number 3 that never announced itself gets its configuration
    // 60 s after it starts answering, and an announcement sends it again once, not the wait.
    void staggeredConfiguration() {
        TDeviceFixture f;
        f.Start();
        lobrana::devsim::TSimConfig config = TBusFixture::Quiet();
        config.displays = {{3, 2}};
        config.announceAtStart = false;
        TSimBus bus(f.LinkPath(u"bus"_s), config);
        f.Configure(f.Display, [](TRegistry& reg) { reg.WriteInteger(u"HWNumber"_s, 3); });
        f.ConnectTo(bus.link);
        QVERIFY(
            QTest::qWaitFor([&] { return f.Display->ConnectState == TLinkNode::Connected; }, 8000));
        QCOMPARE(f.Display->ConfigWaitStart, qint64(f.Display->Ticks));
        f.Tick(599);
        QTest::qWait(200);
        QCOMPARE(bus.Events(u"setup"_s, 3).size(), 0);
        f.Tick(1);
        QVERIFY(f.Display->ConfigForced);
        QVERIFY(QTest::qWaitFor([&] { return bus.Events(u"setup"_s, 3).size() == 1; }, 3000));
        QCOMPARE(bus.Events(u"setup"_s, 3).first().value(u"data"_s).toString(),
                 u"ff 7f 00 00 00 00"_s);
        f.Tick(100);
        QVERIFY(bus.Command(u"announce 3"_s));
        QVERIFY(QTest::qWaitFor([&] { return bus.Events(u"setup"_s, 3).size() == 2; }, 3000));
        QCOMPARE(f.Display->SoftwareVersion, u"verze SW: 1.0 lobrana-devsim"_s);
        QCOMPARE(f.Display->RowCount, 2);
        f.Tick(700);
        QTest::qWait(200);
        QCOMPARE(bus.Events(u"setup"_s, 3).size(), 2);
    }

    // Two display nodes with one hardware number: an announcement reaches the first only.
    void twoDisplaysOneNumber() {
        TDeviceFixture f;
        f.Start();
        TDisplayNode* second = f.Box->Displays->FindOrAddDisplay(5, u"Druhý"_s);
        f.Configure(second, [](TRegistry& reg) { reg.WriteInteger(u"HWNumber"_s, 1); });
        f.Box->Displays->RegisterDisplay(1, u"verze SW: 2.1 D"_s, 3);
        QCOMPARE(f.Display->SoftwareVersion, u"verze SW: 2.1 D"_s);
        QCOMPARE(f.Display->RowCount, 3);
        QCOMPARE(f.Display->ConnectState, int(TLinkNode::Connected));
        QVERIFY(second->SoftwareVersion.isEmpty());
        QCOMPARE(second->ConnectState, int(TLinkNode::NotConnected));
        QCOMPARE(f.Box->Displays->Displays().size(), 2);
    }

    // An announcement from an unknown address adds a display whose rows are switched off.
    void announcementAddsDisplay() {
        TDeviceFixture f;
        f.Start();
        f.Box->Displays->RegisterDisplay(4, u"verze SW: 1.2 X"_s, 2);
        const QList<TDisplayNode*> displays = f.Box->Displays->Displays();
        QCOMPARE(displays.size(), 2);
        TDisplayNode* added = displays.last();
        QCOMPARE(added->HWNumber, 4);
        QCOMPARE(added->ReceivedCount, 1);
        QCOMPARE(added->ConnectState, int(TLinkNode::Connected));
        const QList<TRowNode*> rows = added->Rows();
        QCOMPARE(rows.size(), 2);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(rows[r]->Row, r);
            QCOMPARE(rows[r]->Show, int(TRowNode::ShowOff));
            QCOMPARE(rows[r]->RowText(false), u"   "_s);
        }
        QCOMPARE(Hex(added->DigitData()), Hex(QByteArray(15, '\0')));
        // Stored: the next start finds the same display.
        TRegistry reg;
        QVERIFY(reg.OpenKey(added->KeyPath(), false));
        QCOMPARE(reg.ReadInteger(u"HWNumber"_s), 4);
    }

    // A row over three queues with a waiting candidate each changes queue every 2 s and
    // passes through all three.
    void rotation() {
        TDeviceFixture f;
        f.Start();
        TQueuesNode* queues = f.Tree->QueuesNode;
        queues->CreateQueue(3, u"Třetí"_s, 500, 599, 5, 3);
        for (TQueueNode* q : queues->Queues())
            q->NewCandidate(1, 1, {});
        TRowNode* row = Row(f, 1);
        f.Configure(row, [](TRegistry& reg) {
            reg.WriteInteger(u"Queues"_s, 2 | 4 | 8);
            reg.WriteInteger(u"Changing"_s, 20);
        });
        QStringList seen;
        QList<int> changes;
        for (int t = 0; t < 80; ++t) {
            f.Tick();
            if (seen.isEmpty() || seen.last() != row->Text) {
                seen << row->Text;
                changes << t;
            }
        }
        QCOMPARE(seen.size(), 4);
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 3);
        QCOMPARE(seen[0], seen[3]);
        QCOMPARE(changes[2] - changes[1], 20);
        QCOMPARE(changes[3] - changes[2], 20);
    }

    // A number that leaves the queues leaves the displays; a row beyond the data writes
    // nothing outside it.
    void clearNumberAndRowBeyondData() {
        TDeviceFixture f;
        f.Start();
        TRowNode* row = Row(f, 0);
        f.Configure(row, [](TRegistry& reg) { reg.WriteBool(u"Stop"_s, false); });
        row->SetText(u"123"_s);
        f.Boxes->ClearNumber(12);
        QCOMPARE(row->Text, u"123"_s);
        f.Boxes->ClearNumber(123);
        QCOMPARE(row->Text, QString());
        TRowNode* high = f.Display->FindOrAddRow(7, u"Mimo"_s, 2, true, 0);
        QVERIFY(high);
        f.Configure(high, [](TRegistry& reg) { reg.WriteBool(u"Stop"_s, false); });
        high->SetText(u"9"_s);
        QCOMPARE(f.Display->DigitData().size(), 15);
        QCOMPARE(f.Display->BlinkData().size(), 10);
        QCOMPARE(Hex(f.Display->BlinkData()), Hex(QByteArray(10, '\0')));
    }

    // Rows that show the called number of two queues make them wait for each other.
    // A call hands its number to the rows that show its queue's calls: they show it at once,
    // without asking the queues (which know of no call here); a row of another queue and a row
    // of another show keep what they show. Through the engine, the row shows the call's number.
    void callHandsItsNumberToTheRows() {
        TDeviceFixture f;
        f.Start();
        const auto configure = [&](TRowNode* row, int show, int queues) {
            f.Configure(row, [&](TRegistry& reg) {
                reg.WriteInteger(u"Show"_s, show);
                reg.WriteInteger(u"Queues"_s, queues);
            });
        };
        TRowNode* called = Row(f, 0);
        TRowNode* other = Row(f, 1);
        QVERIFY(called && other);
        configure(called, 0, 2);
        configure(other, 0, 4);
        other->SetText(u"7"_s);
        f.Tree->Ports().Devices().CallStarted(2, 123);
        QCOMPARE(called->Text, u"123"_s);
        QCOMPARE(Hex(f.Display->DigitData().first(3)), QByteArray("06 5b 4f"));
        QCOMPARE(other->Text, u"7"_s);
        configure(other, 1, 2); // the next number of the same queue
        other->SetText(u"8"_s);
        f.Tree->Ports().Devices().CallStarted(2, 124);
        QCOMPARE(called->Text, u"124"_s);
        QCOMPARE(other->Text, u"8"_s);

        TQueueNode* queue = f.Tree->QueuesNode->QueueByNumber(1);
        const int number = queue->NewCandidate(1, 1, {})->Number;
        QVERIFY(EngineCommands::ExecuteCommand(*f.Tree, "*pD002"));
        f.Tick(2);
        QCOMPARE(queue->Candidates.first()->State, int(TCandidate::Calling));
        QCOMPARE(called->Text, QString::number(number));
    }

    void rowsBlockTheCallingCycle() {
        TDeviceFixture f;
        f.Start();
        TQueuesNode* queues = f.Tree->QueuesNode;
        TQueueNode* q1 = queues->QueueByNumber(1);
        TQueueNode* q2 = queues->QueueByNumber(2);
        q1->NewCandidate(1, 1, {});
        q2->NewCandidate(2, 1, {});
        QVERIFY(EngineCommands::ExecuteCommand(*f.Tree, "*pD002"));
        QVERIFY(EngineCommands::ExecuteCommand(*f.Tree, "*pD004"));
        f.Tick(3);
        int calling = 0;
        for (TQueueNode* q : {q1, q2})
            calling += q->Candidates.first()->State == TCandidate::Calling;
        QCOMPARE(calling, 1);
        // The row shows the called number.
        f.Tick();
        QCOMPARE(Row(f, 0)->Text, QString::number(queues->CalledNumber(6)));
    }
};

QTEST_MAIN(TestDisplays)
#include "tst_displays.moc"
