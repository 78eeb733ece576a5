// The reason buttons and the ticket issue.

#include "commands/commandfixture.h"
#include "engine/durablefile.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each test function gets a fresh fixture from init: a tree with a cameras node built from the
// store, the first-run queues and buttons, and a node keyed "001" used as the pressing box. The
// recorded seams are then cleared, so each test sees only its own calls.
class TestButtons : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;
    // A stand-in for a print box node.
    std::unique_ptr<TTestItemNode> Box;
    // The fixture's ports hold only a raw pointer to these cameras, so this object must outlive
    // the tree that F owns.
    std::unique_ptr<TRecordingCameras> Cameras;

    // Queue 1 is fed by the default buttons at positions 0 and 3.
    TQueueNode* Doctor() { return F->Queues->QueueByNumber(1); }

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        Cameras = std::make_unique<TRecordingCameras>(F->Ports);
        // This must be set before Start, because Start hands F->Cameras to the tree's ports.
        F->Cameras = Cameras.get();
        F->Start(true);
        F->Defaults();
        // The box is created after Start so it hangs off the tree now built. Its key name is the
        // "001" seen in every log line.
        Box = std::make_unique<TTestItemNode>(F->Tree.get(), nullptr);
        Box->KeyName = u"001"_s;
        F->Clear();
    }
    void cleanup() {
        // The teardown order matters: the box goes before the tree it was made with, and the tree
        // goes before the cameras its ports point to.
        Box.reset();
        F.reset();
        Cameras.reset();
    }

    void defaultsAndLookups() {
        // The first-run step creates the four buttons once.
        F->Tree->AddDefaultsStep(0, [](TSetupTree&) {});
        TButtonsNode::RegisterDefaults(*F->Tree);
        F->Tree->CreateDefaults();
        // The four buttons come from the registered defaults step.
        QCOMPARE(F->Buttons->Buttons().size(), 4);
        // After a restart the values come from the store.
        F->Start(true);
        const QList<TButtonNode*> b = F->Buttons->Buttons();
        QCOMPARE(b.size(), 4);
        QCOMPARE(b[3]->Caption, u"Akutní ošetř."_s);
        QCOMPARE(b[3]->Position, 3);
        QCOMPARE(int(b[3]->Priority), 3);
        QCOMPARE(b[3]->QueueNumber, 1);
        QCOMPARE(b[3]->MinTime, 10);
        QCOMPARE(b[3]->MaxTime, 15);
        QVERIFY(b[3]->Active);
        QCOMPARE(F->Buttons->ButtonAt(1)->Caption, u"Sestra"_s);
        QCOMPARE(F->Buttons->ButtonByNumber(3)->Caption, u"Odběry Injek."_s);
        QCOMPARE(F->Buttons->ButtonNameAt(2), u"Odběry Injek."_s);
        QCOMPARE(F->Buttons->ButtonNameAt(5), QString());
        QCOMPARE(F->Buttons->ButtonQueue(b[1]), F->Queues->QueueByNumber(2));
        // There is one bit per position, and a set bit means the position is inactive. Here the
        // four buttons at positions 0–3 are active, and positions 4–7 have no button, which gives
        // 0xf0.
        QCOMPARE(int(F->Buttons->InactiveMask()), 0xf0);
    }

    void inactiveMask() {
        TButtonNode* nurse = F->Buttons->ButtonAt(1);
        TRegistry reg;
        QVERIFY(nurse->OpenKey(reg));
        reg.WriteInteger(u"Priority"_s, 2); // reserved: shown as active all the same
        nurse->Load(reg);
        // Loading a changed button asks the devices to restart their configuration.
        QVERIFY(F->Ports.Restarts > 0);
        QCOMPARE(int(F->Buttons->InactiveMask()), 0xf0);
        reg.WriteInteger(u"Priority"_s, 0);
        nurse->Load(reg);
        QVERIFY(!nurse->Active);
        // Once the nurse button at position 1 is inactive, bit 1 joins in: 0xf0 | 0x02 = 0xf2.
        QCOMPARE(int(F->Buttons->InactiveMask()), 0xf2);
        Doctor()->SetActive(false);
        // A closed queue 1 marks both of its buttons, positions 0 and 3, which gives 0xf2 | 0x09 =
        // 0xfb.
        QCOMPARE(int(F->Buttons->InactiveMask()), 0xfb);
        reg.WriteInteger(u"Queue"_s, 7); // no such queue
        nurse->Load(reg);
        F->Host.Open = false;
        QCOMPARE(int(F->Buttons->InactiveMask()), 0xff);
    }

    void missingValuesFallBackToTheDefaults() {
        TButtonNode* urgent = F->Buttons->ButtonAt(3);
        TRegistry reg;
        QVERIFY(urgent->OpenKey(reg));
        reg.WriteInteger(u"MinTime"_s, 4);
        reg.WriteInteger(u"N"_s, 7);
        urgent->Load(reg);
        QCOMPARE(urgent->MinTime, 4);
        // The values are deleted from the store: a reload takes the defaults, not the old ones.
        for (const QString& name : {u"Queue"_s, u"MinTime"_s, u"N"_s})
            QVERIFY(reg.DeleteValue(name));
        // Priority and Position were not deleted, so they keep 3. The deleted values fall back to
        // queue 0, MinTime 10 and no samples.
        urgent->Reload();
        QCOMPARE(urgent->QueueNumber, 0);
        QCOMPARE(urgent->MinTime, 10);
        QCOMPARE(urgent->SampleCount, 0);
        QCOMPARE(int(urgent->Priority), 3);
        QCOMPARE(urgent->Position, 3);
        F->Clear();
        // With queue 0 the press finds no queue, so it sends, logs and creates nothing.
        F->Buttons->PressButton(3, Box.get());
        QVERIFY(Doctor()->Candidates.isEmpty());
        QVERIFY(F->Ports.Log.isEmpty());
        QVERIFY(F->Ports.Texts.isEmpty());
        QVERIFY(reg.DeleteValue(u"Priority"_s));
        urgent->Reload();
        QCOMPARE(int(urgent->Priority), 0);
        QVERIFY(!urgent->Active);
    }

    void pressIssuesTicket() {
        F->Buttons->PressButton(0, Box.get());
        QCOMPARE(Doctor()->Candidates.size(), 1);
        TCandidate* c = Doctor()->Candidates.first();
        // The ticket waits for the candidate's write.
        QVERIFY(!F->Ports.Log.contains(u"ticket 001 100 0"_s));
        // The ticket is rendered only after the candidate's record is on disk, so it shows up only
        // after the writes finish.
        FinishDurableWrites();
        QCOMPARE(c->Number, 100);
        QCOMPARE(int(c->Reason), 1);
        QCOMPARE(int(c->Kind), 1);
        QCOMPARE(c->Note, QString());
        // This is the order of a full issue: beep, last candidate, photo, print alert, then
        // ticket. The ticket's trailing 0 is the crossed flag.
        QCOMPARE(F->Ports.Log,
                 (QStringList{u"beep 001"_s, u"last 001 100"_s, u"photo %1"_s.arg(c->PhotoId),
                              u"alert 001 %1 100"_s.arg(IEngineAudio::AlertPrintTicket),
                              u"ticket 001 100 0"_s}));
        // The warning that a candidate came, then the queue's broadcast.
        QCOMPARE(F->Ports.Texts.first(), QByteArray("*pQ001\x01"));
        QCOMPARE(F->Letters(F->Ports.Texts.last()), QByteArray("FKJCRE"));
        // Without "PrintTicket": created, broadcast and photographed, but nothing printed.
        F->Clear();
        F->Ports.PrintTicket = false;
        F->Buttons->PressButton(0, Box.get());
        QCOMPARE(Doctor()->Candidates.size(), 2);
        // The log now holds beep, last and photo; the print alert and the ticket are both dropped.
        QCOMPARE(F->Ports.Log.size(), 3);
        QVERIFY(F->Ports.Log[2].startsWith(u"photo"_s));
    }

    void urgentGoesAhead() {
        F->Buttons->PressButton(0, nullptr);
        F->Buttons->PressButton(0, nullptr);
        F->Clear();
        F->Buttons->PressButton(3, nullptr);
        // The two earlier presses took 100 and 101. The urgent candidate gets the next number,
        // 102, but is placed first in the queue.
        QCOMPARE(Doctor()->Candidates.first()->Number, 102);
        QCOMPARE(int(Doctor()->Candidates.first()->Kind), 3);
        QCOMPARE(F->Ports.Texts.first(), QByteArray("*pQ001\x02"));
    }

    void manualEntry() {
        // The candidate lands in queue 2 with Reason 2, the number ButtonByNumber gives the button
        // at position 1.
        QVERIFY(F->Execute("*pN001"));
        TQueueNode* nurse = F->Queues->QueueByNumber(2);
        QCOMPARE(nurse->Candidates.size(), 1);
        QCOMPARE(nurse->Candidates.first()->Note, u"vložen ručně"_s);
        QCOMPARE(int(nurse->Candidates.first()->Reason), 2);
        // Created, broadcast and photographed; no beep and no ticket.
        QCOMPARE(F->Ports.Log.size(), 1);
        QVERIFY(F->Ports.Log.first().startsWith(u"photo"_s));
        QCOMPARE(F->Letters(F->Ports.Texts.last()), QByteArray("FKJCRE"));
    }

    void pressOnEmptyPositionTeachesButton() {
        F->Buttons->PressButton(6, Box.get());
        TButtonNode* taught = F->Buttons->ButtonAt(6);
        QVERIFY(taught);
        // The taught button takes the next free key after the four defaults, and it starts
        // inactive with priority 0.
        QCOMPARE(taught->KeyName, u"005"_s);
        QCOMPARE(taught->Caption, u"Tlačítko s důvodem 005"_s);
        QCOMPARE(int(taught->Priority), 0);
        QVERIFY(!taught->Active);
        // The box is only sent its new configuration; nothing is issued.
        QCOMPARE(F->Ports.Log, QStringList{u"configure 001"_s});
        QVERIFY(Doctor()->Candidates.isEmpty());
        // It is stored.
        F->Start(true);
        QCOMPARE(F->Buttons->ButtonAt(6)->Caption, u"Tlačítko s důvodem 005"_s);
        // A press of it now only plays the box's alert.
        F->Clear();
        F->Buttons->PressButton(6, Box.get());
        QCOMPARE(F->Ports.Log,
                 QStringList{u"alert 001 %1 0"_s.arg(IEngineAudio::AlertNothingButton)});
        // Positions outside the box teach nothing.
        F->Buttons->PressButton(8, Box.get());
        F->Buttons->PressButton(-1, nullptr);
        QVERIFY(F->Execute("*pN999"));
        // Positions 8 and -1 and the manual "*pN999" add nothing, so only the taught fifth button
        // remains.
        QCOMPARE(F->Buttons->Buttons().size(), 5);
    }

    void pressesThatIssueNothing() {
        // The waiting room closed: the camera view, whatever the button.
        F->Host.Open = false;
        F->Buttons->PressButton(0, Box.get());
        F->Buttons->PressButton(6, Box.get());
        // The two presses together show the camera view once, and neither creates a candidate.
        QCOMPARE(F->Host.CameraViewShown, 1);
        QVERIFY(Doctor()->Candidates.isEmpty());
        F->Host.Open = true;
        F->Clear();
        // A reserved button does nothing at all.
        TButtonNode* b = F->Buttons->ButtonAt(0);
        TRegistry reg;
        QVERIFY(b->OpenKey(reg));
        reg.WriteInteger(u"Priority"_s, 2);
        b->Load(reg);
        F->Clear();
        F->Buttons->PressButton(0, Box.get());
        QVERIFY(F->Ports.Log.isEmpty());
        QVERIFY(F->Ports.Texts.isEmpty());
        // A button whose queue does not exist issues nothing.
        reg.WriteInteger(u"Priority"_s, 1);
        // Priority 1 is active again, so only the missing queue 5 stops the issue.
        reg.WriteInteger(u"Queue"_s, 5);
        b->Load(reg);
        F->Buttons->PressButton(0, Box.get());
        QVERIFY(F->Ports.Log.isEmpty());
        QVERIFY(Doctor()->Candidates.isEmpty());
    }

    void closedQueue_data() {
        QTest::addColumn<int>("unabledAction");
        QTest::addColumn<bool>("withBox");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("sound only") << 0 << true << false;
        QTest::newRow("refusal ticket") << 1 << true << true;
        QTest::newRow("refusal without box") << 1 << false << false;
        QTest::newRow("tomorrow layout") << 2 << true << false;
    }
    void closedQueue() {
        QFETCH(int, unabledAction);
        QFETCH(bool, withBox);
        QFETCH(bool, refusal);
        Doctor()->UnabledAction = quint8(unabledAction);
        // UnabledAction is stored as a byte, and the queue's ticket nodes are updated before the
        // queue is closed.
        Doctor()->UpdateTicketNodes();
        Doctor()->SetActive(false);
        F->Clear();
        F->Buttons->PressButton(0, withBox ? Box.get() : nullptr);
        // Every case plays the queue-full alert with number 0. Only action 1 with a box also
        // records the last candidate and prints a refusal ticket numbered 0.
        QStringList expected{u"alert 001 %1 0"_s.arg(IEngineAudio::AlertQueueFull)};
        if (refusal)
            expected << u"last 001 0"_s << u"ticket 001 0 0"_s;
        QCOMPARE(F->Ports.Log, expected);
        QVERIFY(Doctor()->Candidates.isEmpty());
        QVERIFY(F->Ports.Texts.isEmpty());
    }
};

// This runs the tests under a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestButtons)
#include "tst_buttons.moc"
