// The command interpreter and the broadcasts it causes.

#include "commands/commandfixture.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace StationMessage;

// Each test slot runs against a fresh TCommandFixture: init starts it, applies the defaults and
// clears what was recorded, and cleanup destroys it. No queue, candidate or sent text carries over
// from one test to the next.
class TestCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;

    // Reads the little-endian signed 32-bit value at a byte offset of a state body, and the caller
    // keeps offset + 4 within k. The offsets used below follow the 44-byte layout of a "*pK"
    // message: 6, 10, … 38 for the 32-bit fields.
    qint32 At(const QByteArray& k, int offset) {
        return qFromLittleEndian<qint32>(k.constData() + offset);
    }
    // The "*pK" of the mask in a text.
    QByteArray StateOf(const QByteArray& text, int mask) {
        // Returns the body of the first K message whose Id equals the mask. It returns an empty
        // array when none matches, which the tests read as the queue being absent from the text.
        for (const TStateMessage& m : ReadStateMessages(text))
            if (m.Letter == 'K' && m.Id == mask)
                return m.Body;
        return {};
    }

private slots:
    // Clear comes last so that Ports.Texts starts with nothing that was sent during setup. The
    // tests compare that list by count and by position.
    void init() {
        F = std::make_unique<TCommandFixture>();
        F->Start();
        F->Defaults();
        F->Clear();
    }
    void cleanup() { F.reset(); }

    // A queue numbered n answers to mask 2 to the n, so queue 1 is 002 and queue 2 is 004.
    // ExecuteText returns how many commands in the text were malformed, here 0, and both calls
    // land in CallList.
    void oneTextTwoCalls() {
        F->Queues->QueueByNumber(1)->NewCandidate(1, 1, {});
        F->Queues->QueueByNumber(2)->NewCandidate(2, 1, {});
        QCOMPARE(EngineCommands::ExecuteText(*F->Tree, "*pD002*pD004"), 0);
        QCOMPARE(F->States(F->Queues->QueueByNumber(1)), QList<int>{1});
        QCOMPARE(F->States(F->Queues->QueueByNumber(2)), QList<int>{1});
        QCOMPARE(F->Queues->CallList.size(), 2);
    }

    // The four new candidates take the numbers 100 to 103, so each command below names one of them
    // under mask 002. After every command the test checks the queue itself, not only the return
    // value of Execute.
    void operationsByLetter() {
        TQueueNode* q = F->Queues->QueueByNumber(1);
        TQueueNode* nurse = F->Queues->QueueByNumber(2);
        for (int i = 0; i < 4; ++i)
            q->NewCandidate(1, 1, {});
        QVERIFY(F->Execute("*pW002103"));
        QCOMPARE(q->Candidates.first()->Number, 103);
        QVERIFY(F->Execute("*pB002103"));
        QCOMPARE(q->Candidates.last()->Number, 103);
        QVERIFY(F->Execute("*pA002101"));
        QCOMPARE(q->FindCandidate(101)->State, quint8(TCandidate::Done));
        QVERIFY(F->Execute("*pE002102"));
        QVERIFY(!q->FindCandidate(102));
        QVERIFY(F->Execute(SetReason(2, 100, 4)));
        QCOMPARE(q->FindCandidate(100)->Reason, quint8(4));
        QVERIFY(F->Execute("*pC002100Q004"));
        QVERIFY(!q->FindCandidate(100));
        QVERIFY(nurse->FindCandidate(100));
        // A target mask that names no queue: nothing happens.
        QVERIFY(F->Execute("*pC002103Q016"));
        QVERIFY(q->FindCandidate(103));
        QVERIFY(F->Execute("*pQ002C"));
        QVERIFY(!q->Active);
        QVERIFY(F->Execute("*pQ002O"));
        QVERIFY(q->Active);
        QVERIFY(F->Execute("*pL004"));
        QCOMPARE(F->Ports.Doors.back(), std::make_pair(5, 4));
        // A sub-letter without meaning and a mask of no queue do nothing.
        F->Clear();
        // Mask 008 is queue 3's. The check that nothing was sent depends on the Clear just above,
        // which emptied Texts after the door command.
        QVERIFY(F->Execute("*pD008"));
        QVERIFY(F->Execute("*pE008103"));
        QVERIFY(F->Ports.Texts.isEmpty());
    }

    // The note's own "*pD004" rides inside the C command, whose length byte keeps it whole. Queue
    // 2's candidate staying at state 0 shows the embedded call never ran. The real "*pF" after the
    // note still parses, for 0 malformed.
    void noteWithMarkerArrivesWhole() {
        TQueueNode* q = F->Queues->QueueByNumber(1);
        q->NewCandidate(1, 1, {});
        F->Queues->QueueByNumber(2)->NewCandidate(2, 1, {});
        const QByteArray text = SetNote(2, 100, u"pozor *pD004"_s) + "*pF";
        QCOMPARE(EngineCommands::ExecuteText(*F->Tree, text), 0);
        QCOMPARE(q->FindCandidate(100)->Note, u"pozor *pD004"_s);
        QCOMPARE(F->States(F->Queues->QueueByNumber(2)), QList<int>{0});
    }

    // "truncated" has five digits where the mask and number need six. In the short note, the
    // length byte 0x20 announces 32 bytes but only two follow. The binary row passes its length,
    // 5, so the leading NUL stays in the text.
    void malformedCommandsHaveNoEffect_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("non-digit mask") << QByteArray("*pD0x2");
        QTest::newRow("non-digit number") << QByteArray("*pA002l00");
        QTest::newRow("unknown letter") << QByteArray("*pZ002");
        QTest::newRow("unknown sub-letter") << QByteArray("*pC002100Z");
        QTest::newRow("truncated") << QByteArray("*pE00210");
        QTest::newRow("note too short") << QByteArray("*pC002100N\x20"
                                                      "ab");
        QTest::newRow("no marker") << QByteArray("xxD002");
        QTest::newRow("binary") << QByteArray("\x00\xff*\x01p", 5);
    }
    // Each text runs twice, through Execute, which reports failure, and through ExecuteText, which
    // returns 1. The global MalformedCommands tally must therefore rise by exactly 2, while the
    // candidate keeps state 0 and nothing is sent or asked.
    void malformedCommandsHaveNoEffect() {
        QFETCH(QByteArray, text);
        TQueueNode* q = F->Queues->QueueByNumber(1);
        q->NewCandidate(1, 1, {});
        F->Clear();
        const int before = Counters().MalformedCommands;
        QVERIFY(!F->Execute(text));
        QCOMPARE(EngineCommands::ExecuteText(*F->Tree, text), 1);
        QCOMPARE(Counters().MalformedCommands - before, 2);
        QCOMPARE(F->States(q), QList<int>{0});
        QVERIFY(F->Ports.Texts.isEmpty());
        QVERIFY(F->Prompt.Asked.isEmpty());
        // The rest of the text still runs.
        QCOMPARE(EngineCommands::ExecuteText(*F->Tree, text + "*pD002"), 1);
        QCOMPARE(F->States(q), QList<int>{1});
    }

    void cutShortCommandsHaveNoEffect_data() {
        QTest::addColumn<QByteArray>("text");
        // The one-byte field holds the "*p" of the next command.
        QTest::newRow("waiting room") << QByteArray("*pM*pD002");
        QTest::newRow("queue") << QByteArray("*pQ002*pD002");
    }
    // Both M and Q take a one-byte field, and here that byte would be the '*' of the next marker.
    // The cut-short command counts once as malformed and changes nothing: the host stays open and
    // the queue stays active. The D002 after it is still kept.
    void cutShortCommandsHaveNoEffect() {
        QFETCH(QByteArray, text);
        TQueueNode* q = F->Queues->QueueByNumber(1);
        q->NewCandidate(1, 1, {});
        QVERIFY(F->Host.Opened());
        const int before = Counters().MalformedCommands;
        QCOMPARE(EngineCommands::ExecuteText(*F->Tree, text), 1);
        QCOMPARE(Counters().MalformedCommands - before, 1);
        QVERIFY(F->Host.Opened());
        QVERIFY(q->Active);
        QCOMPARE(F->States(q), QList<int>{1}); // the call after it still ran
    }

    // Queue 2 (mask 004) gets two candidates, numbered 10 and 11 as checked below. Its reply is a
    // single text: four T button messages, the F name, K, J, then C, one R record per candidate,
    // and the closing E.
    void requestQueueOrder() {
        F->Queues->QueueByNumber(2)->NewCandidate(2, 1, {});
        F->Queues->QueueByNumber(2)->NewCandidate(2, 1, {});
        F->Clear();
        QVERIFY(F->Execute("*pR004"));
        QCOMPARE(F->Ports.Texts.size(), 1);
        const QByteArray text = F->Ports.Texts.first();
        QCOMPARE(F->Letters(text), QByteArray("TTTTFKJCRRE"));
        const QList<TStateMessage> m = ReadStateMessages(text);
        QCOMPARE(m[0].Text, u"Lékař"_s);
        QCOMPARE(m[3].Id, 4);
        QCOMPARE(m[3].Value, quint8(3));
        // From m[4] on, every message carries mask 4, so nothing about queue 1 appears in the
        // reply.
        for (int i = 4; i < m.size(); ++i)
            QCOMPARE(m[i].Id, 4);
        QCOMPARE(m[4].Text, u"Fronta 2"_s);
        // Each record carries the candidate's current place.
        TCandidate c(nullptr, nullptr);
        c.ReadRecord(m[8].Body.constData());
        QCOMPARE(c.Number, 10);
        QCOMPARE(c.Position, 1);
        c.ReadRecord(m[9].Body.constData());
        QCOMPARE(c.Number, 11);
        QCOMPARE(c.Position, 2);
    }

    // X answers with four separate texts, in this order: the full list (the X marker, four
    // buttons, two queue names), the print box P, the camera H, and the opened state M.
    void requestAll() {
        F->Clear();
        QVERIFY(F->Execute("*pX"));
        QCOMPARE(F->Ports.Texts.size(), 4);
        QCOMPARE(F->Letters(F->Ports.Texts[0]), QByteArray("XTTTTFF"));
        QCOMPARE(F->Letters(F->Ports.Texts[1]), QByteArray("P"));
        // Without any camera: the 6-byte "*pH002".
        QCOMPARE(F->Ports.Texts[2], QByteArray("*pH002"));
        // Then the day's state, closed as well as open.
        QCOMPARE(F->Ports.Texts[3], QByteArray("*pM1"));
        // With a recording camera installed and the host closed, the H text comes from the camera
        // and M reports 0. Only texts 2 and 3 differ from the first run.
        TRecordingCameras cameras(F->Ports);
        F->Tree->Ports().SetCameras(&cameras);
        F->Host.Open = false;
        F->Clear();
        QVERIFY(F->Execute("*pX"));
        QCOMPARE(F->Letters(F->Ports.Texts[2]), QByteArray("H"));
        QCOMPARE(F->Ports.Texts[3], QByteArray("*pM0"));
    }

    // Adding queues 3 to 8 gives eight F names, then a K and J pair for each queue. Mask 256 for
    // queue 8 still fits in three digits, and a call to it is accepted.
    void eightQueuesIncludeQueue8() {
        for (int n = 3; n <= 8; ++n)
            F->Queue(n);
        F->Clear();
        QVERIFY(F->Execute("*pF"));
        QCOMPARE(F->Ports.Texts.size(), 1);
        const QByteArray text = F->Ports.Texts.first();
        QCOMPARE(F->Letters(text), QByteArray("FFFFFFFFKJKJKJKJKJKJKJKJ"));
        QVERIFY(!StateOf(text, 256).isEmpty());
        QVERIFY(!StateOf(text, 2).isEmpty());
        QVERIFY(F->Execute("*pD256"));
    }

    // The three candidates of queue 3 are 17, 18 and 19. In k1, the body for queue 1, offset 6
    // holds the served count and 10 and 14 hold the two rounded averages. Offsets 34 and 38 carry
    // the lock 3 and door 1 set on the ports, and 42 carries the open flag.
    void queueState() {
        TQueueNode* q = F->Queue(3, 17, 99);
        TQueueNode* q1 = F->Queues->QueueByNumber(1);
        // All finished: no called and no next candidate.
        q1->NewCandidate(1, 1, {});
        q1->MarkDone(100);
        q1->ServedCount = 2;
        q1->WaitMinutes = 5;  // 2.5 to the even 2
        q1->ServeMinutes = 7; // 3.5 to the even 4
        F->Ports.Lock = 3;
        F->Ports.Door = 1;
        q->NewCandidate(1, 1, {});
        q->NewCandidate(1, 1, {});
        q->NewCandidate(1, 1, {});
        q->CallNext(); // 17 chosen ahead of 18 and 19
        q1->RoomA.Enabled = true;
        F->Clear();
        QVERIFY(F->Execute("*pF"));
        const QByteArray k1 = StateOf(F->Ports.Texts.first(), 2);
        const QByteArray k3 = StateOf(F->Ports.Texts.first(), 8);
        QCOMPARE(k1.size(), 44);
        QCOMPARE(At(k1, 6), 2);
        QCOMPARE(At(k1, 10), 2);
        QCOMPARE(At(k1, 14), 4);
        QCOMPARE(At(k1, 18), 0);
        QCOMPARE(At(k1, 26), 0);
        QCOMPARE(At(k1, 30), 0);
        QCOMPARE(At(k1, 34), 3);
        QCOMPARE(At(k1, 38), 1);
        QCOMPARE(int(k1.at(42)), 1);
        QCOMPARE(int(k1.at(43)), 0);
        QCOMPARE(At(k3, 18), 3);
        QCOMPARE(At(k3, 22), 9);
        // After CallNext, the next-number field of queue 3 holds -17, while the called slot at 26
        // stays 0 and the active count at 18 is 3.
        QCOMPARE(At(k3, 30), -17);
        QCOMPARE(At(k3, 34), 0);
        QCOMPARE(int(k3.at(43)), 2);
        // Called and done: offset 26 names the called one, 30 the next waiting.
        q->Candidates.first()->SetState(TCandidate::WasCalled);
        q->SetActive(false);
        const QByteArray closed = StateOf(EngineCommands::ComposeBroadcast(*F->Tree, 8, 4), 8);
        QCOMPARE(At(closed, 26), 17);
        QCOMPARE(At(closed, 30), 18);
        QCOMPARE(int(closed.at(42)), 0);
    }

    // The host starts open, so M1 changes nothing: it only broadcasts the queue states, with no
    // restart. M0 closes the host, echoes "*pM0" before the states and counts one restart. A field
    // byte of 'x' is accepted but leaves the host closed.
    void openingTheWaitingRoom() {
        QVERIFY(F->Execute("*pM1"));
        QCOMPARE(F->Ports.Texts.size(), 1);
        QCOMPARE(F->Letters(F->Ports.Texts[0]), QByteArray("FFKJKJ"));
        QCOMPARE(F->Ports.Restarts, 0);
        F->Clear();
        QVERIFY(F->Execute("*pM0"));
        QVERIFY(!F->Host.Opened());
        QCOMPARE(F->Ports.Texts.size(), 2);
        QCOMPARE(F->Ports.Texts[0], QByteArray("*pM0"));
        QCOMPARE(F->Letters(F->Ports.Texts[1]), QByteArray("FFKJKJ"));
        QCOMPARE(F->Ports.Restarts, 1);
        QVERIFY(F->Execute("*pMx"));
        QVERIFY(!F->Host.Opened());
        QVERIFY(F->Execute("*pM1"));
        QVERIFY(F->Host.Opened());
    }

    // Replies from the local engine go to OperatorSink and are collected in delivered. The R002
    // and F commands each produce one reply, and the junk between them produces none. The R reply
    // for the empty queue 1 has no R record between C and E.
    void localEngine() {
        QList<QByteArray> delivered;
        F->Tree->OperatorSink = [&](const QByteArray& t) { delivered << t; };
        EngineCommands::InstallLocalEngine(*F->Tree);
        F->Tree->SendToEngine("*pR002junk*pF");
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(F->Letters(delivered[0]), QByteArray("TTTTFKJCE"));
        QCOMPARE(F->Letters(delivered[1]), QByteArray("FFKJKJ"));
        // The link goes with its tree: what is distributed later reaches nobody.
        QVERIFY(&F->Tree->Ports().Link() != &F->Ports);
        const qsizetype sent = F->Ports.Texts.size();
        F->Tree.reset();
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(F->Ports.Texts.size(), sent);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
