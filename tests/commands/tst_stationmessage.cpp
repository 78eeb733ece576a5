// The byte layouts of the station messages, the command cutter and the operator-side reader.

#include "codec/cp1250.h"
#include "engine/stationmessage.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace StationMessage;

// Registers QList<QByteArray> with the meta-type system so that the cutting test can use it as a
// data column.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// Builds a candidate record body of RecordSize bytes, all set to one fill byte. AppendCandidate
// puts a 6-byte header such as "*pR002" before it, giving 6 + 102 = 108 bytes, as stateBytes
// checks.
QByteArray Record(char fill) {
    return QByteArray(RecordSize, fill);
}

} // namespace

// The slots are declared here and defined below. Each one checks one part of the message codec on
// its own, with no engine or fixture involved.
class TestStationMessage : public QObject {
    Q_OBJECT
private slots:
    void commandBytes_data();
    void commandBytes();
    void commandsReadBack();
    void cutting_data();
    void cutting();
    void stateBytes();
    void queueStateOffsets();
    void stateReading();
    void candidateListDelimitedByItsOwnEnd();
    void noTicketNumbers();
    void malformedStates_data();
    void malformedStates();
    void countersSeeMalformedRuns();
};

// Each row pairs a builder with its exact bytes: the letter, a three-digit zero-padded mask (queue
// 8 is 256) and, where needed, a three-digit number, so number 0 becomes "000". A note is a length
// byte followed by the CP1250 bytes, 3 for "čaj".
void TestStationMessage::commandBytes_data() {
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("A") << MarkDone(2, 105) << QByteArray("*pA002105");
    QTest::newRow("B") << MoveToEnd(4, 7) << QByteArray("*pB004007");
    QTest::newRow("C note") << SetNote(2, 105, u"čaj"_s)
                            << QByteArray("*pC002105N\x03\xe8"
                                          "aj");
    QTest::newRow("C queue") << MoveToQueue(2, 105, 4) << QByteArray("*pC002105Q004");
    QTest::newRow("C reason") << SetReason(2, 105, 3) << QByteArray("*pC002105R\x03", 11);
    QTest::newRow("D queue 8") << CallNext(256) << QByteArray("*pD256");
    QTest::newRow("E") << DeleteCandidate(2, 0) << QByteArray("*pE002000");
    QTest::newRow("F") << SendQueueStates() << QByteArray("*pF");
    QTest::newRow("L") << OpenDoor(2) << QByteArray("*pL002");
    QTest::newRow("M open") << SetOpened(true) << QByteArray("*pM1");
    QTest::newRow("M closed") << SetOpened(false) << QByteArray("*pM0");
    QTest::newRow("N") << ManualEntry(0) << QByteArray("*pN000");
    QTest::newRow("O") << NotCome(2) << QByteArray("*pO002");
    QTest::newRow("Q open") << SetQueueOpen(2, true) << QByteArray("*pQ002O");
    QTest::newRow("Q closed") << SetQueueOpen(2, false) << QByteArray("*pQ002C");
    QTest::newRow("R") << RequestQueue(4) << QByteArray("*pR004");
    QTest::newRow("W") << MoveForward(2, 999) << QByteArray("*pW002999");
    QTest::newRow("X") << RequestAll() << QByteArray("*pX");
}

// CommandLength on the whole command returns its full size, with or without the stream flag. On
// every shorter prefix, stream mode returns 0, meaning wait for more bytes, and the plain mode
// never returns the full size, so a partial command is never taken as complete.
void TestStationMessage::commandBytes() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
    // Every built command is exactly one command to the cutter, and every part of it waits
    // for its end on a stream.
    QCOMPARE(CommandLength(built.constData(), built.size()), built.size());
    QCOMPARE(CommandLength(built.constData(), built.size(), true), built.size());
    for (qsizetype n = 0; n < built.size(); ++n) {
        QCOMPARE(CommandLength(built.constData(), n, true), 0);
        QVERIFY(CommandLength(built.constData(), n) != built.size());
    }
}

// ReadCommand parses a command into its fields. The note survives its embedded marker, a target of
// 256 and a reason byte of 200 come back unchanged, and Q keeps its 'C' in Byte. It yields nothing
// for two commands, for a cut mask, or for an empty text.
void TestStationMessage::commandsReadBack() {
    auto note = ReadCommand(SetNote(2, 105, u"a *pD002 b"_s));
    QVERIFY(note);
    QCOMPARE(note->Letter, 'C');
    QCOMPARE(note->Mask, 2);
    QCOMPARE(note->Number, 105);
    QCOMPARE(note->SubLetter, 'N');
    QCOMPARE(note->Note, u"a *pD002 b"_s);

    auto move = ReadCommand(MoveToQueue(4, 12, 256));
    QVERIFY(move);
    QCOMPARE(move->Target, 256);
    auto reason = ReadCommand(SetReason(2, 1, 200));
    QVERIFY(reason);
    QCOMPARE(reason->Byte, quint8(200));
    auto q = ReadCommand(SetQueueOpen(8, false));
    QVERIFY(q);
    QCOMPARE(q->Mask, 8);
    QCOMPARE(q->Byte, quint8('C'));

    // A text must hold exactly one command.
    QVERIFY(!ReadCommand(QByteArray("*pD002*pD004")));
    QVERIFY(!ReadCommand(QByteArray("*pD00")));
    QVERIFY(!ReadCommand(QByteArray()));
}

// The columns are the text, the commands the cutter keeps, and how many malformed runs it counts.
// After a malformed run the cutter resumes at the next "*p", so a good command after it survives,
// as in the "non-digits" and "truncated" rows.
void TestStationMessage::cutting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<int>("malformed");
    using L = QList<QByteArray>;
    QTest::newRow("two calls") << QByteArray("*pD002*pD004") << L{"*pD002", "*pD004"} << 0;
    // The note carries "*p"; its length byte keeps it whole.
    const QByteArray note = SetNote(2, 105, u"x*pD004y"_s);
    QTest::newRow("note with marker") << note + "*pX" << L{note, "*pX"} << 0;
    QTest::newRow("empty") << QByteArray() << L{} << 0;
    QTest::newRow("garbage before") << QByteArray("abc*pF") << L{"*pF"} << 1;
    QTest::newRow("garbage between") << QByteArray("*pD002zz*pD004") << L{"*pD002", "*pD004"} << 1;
    QTest::newRow("non-digits") << QByteArray("*pD0x2*pD004") << L{"*pD004"} << 1;
    // Neither '-' nor '+' is a digit, so both commands are dropped and counted, for a total of 2.
    QTest::newRow("sign is no digit") << QByteArray("*pD-02*pA+02100") << L{} << 2;
    QTest::newRow("unknown letter") << QByteArray("*pZ002*pO002") << L{"*pO002"} << 1;
    QTest::newRow("unknown sub-letter") << QByteArray("*pC002100Z*pO002") << L{"*pO002"} << 1;
    QTest::newRow("truncated") << QByteArray("*pO002*pA0021") << L{"*pO002"} << 1;
    // The length byte 9 asks for nine note bytes, but only three follow, so the whole command is
    // dropped.
    QTest::newRow("truncated note") << QByteArray("*pC002100N\x09"
                                                  "abc")
                                    << L{} << 1;
    // The keep-alive is a message of its own (naming no queue); a digit makes it a forward.
    QTest::newRow("keep-alive then call") << QByteArray("*pW*pD002") << L{"*pW", "*pD002"} << 0;
    QTest::newRow("forward") << QByteArray("*pW002105*pW") << L{"*pW002105", "*pW"} << 0;
    // "0021" is more than a keep-alive but short of the six digits a forward needs.
    QTest::newRow("forward cut off") << QByteArray("*pW0021*pX") << L{"*pX"} << 1;
    QTest::newRow("lone marker") << QByteArray("*p") << L{} << 1;
    // The trailing '*' is not a marker, so it counts as one malformed run after the kept X.
    QTest::newRow("star at end") << QByteArray("*pX*") << L{"*pX"} << 1;
    QTest::newRow("M takes any byte")
        << QByteArray("*pM\x00*pM1", 8) << L{QByteArray("*pM\x00", 4), "*pM1"} << 0;
    // The byte field holding the next message's "*p": cut short, and the next one is kept.
    QTest::newRow("M cut short") << QByteArray("*pM*pD002") << L{"*pD002"} << 1;
    QTest::newRow("Q cut short") << QByteArray("*pQ002*pD002") << L{"*pD002"} << 1;
    // Here the first '*' is followed by another '*', not by 'p', so it is taken as M's field byte
    // and nothing is malformed. At the very end of a text, Q likewise keeps a lone '*'.
    QTest::newRow("M star alone") << QByteArray("*pM**pX") << L{"*pM*", "*pX"} << 0;
    QTest::newRow("Q star at end") << QByteArray("*pQ002*") << L{"*pQ002*"} << 0;
}

void TestStationMessage::cutting() {
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(int, malformed);
    int bad = 0;
    QCOMPARE(CutCommands(text, &bad), commands);
    QCOMPARE(bad, malformed);
}

// Each message is the letter and a three-digit id, then its fields. ButtonInfo writes value 3,
// length 5 and the CP1250 name. PrintBoxState ends in a NUL, which is why the expected array gives
// its size, 12. A camera message has an 8-byte head, so a 10-byte name plus the 306-byte block
// gives 324. With the flag false, or with no block, only the head and name remain, 18 bytes.
void TestStationMessage::stateBytes() {
    QCOMPARE(ButtonInfo(1, 3, u"Lékař"_s), QByteArray("*pT001\x03\x05L\xe9ka\xf8"));
    QCOMPARE(QueueName(256, u"K sestře"_s).left(7), QByteArray("*pF256\x08"));
    QCOMPARE(CandidateListStart(2), QByteArray("*pC002"));
    QCOMPARE(CandidateListEnd(2), QByteArray("*pE002"));
    QCOMPARE(QueueAlert(1, 1), QByteArray("*pQ001\x01"));
    QCOMPARE(OpenedState(false), QByteArray("*pM0"));
    QCOMPARE(PrintBoxState(1, u"Box"_s, 2, 0), QByteArray("*pP001\x03"
                                                          "Box\x02\x00",
                                                          12));
    QCOMPARE(NoCamera(), QByteArray("*pH002"));
    const QByteArray ip = CameraState(0, true, u"Kamera 001"_s, QByteArray(306, 'b'));
    QCOMPARE(ip.size(), 314 + 10);
    QVERIFY(ip.startsWith("*pH0001\x0a"
                          "Kamera 001"));
    QCOMPARE(CameraState(0, false, u"Kamera 001"_s, QByteArray(306, 'b')).size(), 8 + 10);
    QCOMPARE(CameraState(1, true, u"Kamera 001"_s).size(), 8 + 10);
    QByteArray r;
    AppendCandidate(r, 2, Record('z').constData());
    QCOMPARE(r.size(), 108);
    QVERIFY(r.startsWith("*pR002zz"));
    // A name longer than a length byte can tell is cut, not wrapped.
    QCOMPARE(QueueName(2, QString(300, u'a')).size(), 7 + 255);
    QCOMPARE(quint8(QueueName(2, QString(300, u'a')).at(6)), quint8(255));
    // Each is one state message to the reader, and every part of it waits on a stream.
    for (const QByteArray& m :
         {ButtonInfo(1, 3, u"Lékař"_s), QueueName(256, u"K sestře"_s), QueueAlert(1, 1),
          OpenedState(true), PrintBoxState(1, u"Box"_s, 2, 0), NoCamera(), ip, r,
          CameraState(1, false, u"Kamera"_s)}) {
        // Each message measured whole returns its own size in both modes. For any prefix, stream
        // mode answers 0 (wait) and plain mode answers -1. This is stricter than the CommandLength
        // check, which only requires the answer not to be the full size.
        QCOMPARE(StateLength(m.constData(), m.size()), m.size());
        QCOMPARE(StateLength(m.constData(), m.size(), true), m.size());
        for (qsizetype n = 0; n < m.size(); ++n) {
            QCOMPARE(StateLength(m.constData(), n, true), 0);
            QCOMPARE(StateLength(m.constData(), n), -1);
        }
    }
}

// The K body is "*pK" plus the mask (6 bytes), then nine little-endian 32-bit fields at 6 through
// 38, then the open and rooms bytes at 42 and 43: 6 + 9 × 4 + 2 = 44. Every field gets a distinct
// value so that a swapped offset would show, and -17 checks that the sign survives.
void TestStationMessage::queueStateOffsets() {
    TQueueState s;
    s.Mask = 256;
    s.ServedCount = 1;
    s.AverageWait = 2;
    s.AverageServe = 3;
    s.ActiveCount = 4;
    s.Remaining = 5;
    s.CalledNumber = 6;
    s.NextNumber = -17;
    s.LockState = 8;
    s.DoorState = 9;
    s.Open = 1;
    s.Rooms = 2;
    QByteArray k;
    AppendQueueState(k, s);
    QCOMPARE(k.size(), 44);
    QVERIFY(k.startsWith("*pK256"));
    auto at = [&k](int offset) { return qFromLittleEndian<qint32>(k.constData() + offset); };
    QCOMPARE(at(6), 1);
    QCOMPARE(at(10), 2);
    QCOMPARE(at(14), 3);
    QCOMPARE(at(18), 4);
    QCOMPARE(at(22), 5);
    QCOMPARE(at(26), 6);
    QCOMPARE(at(30), -17);
    QCOMPARE(at(34), 8);
    QCOMPARE(at(38), 9);
    QCOMPARE(int(k.at(42)), 1);
    QCOMPARE(int(k.at(43)), 2);
    const TQueueState back = ReadQueueState(k.constData());
    QCOMPARE(back.Mask, 256);
    QCOMPARE(back.NextNumber, -17);
    QCOMPARE(back.Rooms, quint8(2));
}

void TestStationMessage::stateReading() {
    // Binary fields full of marker bytes must not mislead the reader.
    QByteArray record = Record('\0');
    record.replace(10, 6, "*pE002");
    record.replace(60, 3, "*pX");
    TQueueState s;
    s.Mask = 2;
    s.NextNumber = 0x4b702a; // "*pK" in its bytes
    QByteArray text = FullListMarker() + ButtonInfo(1, 1, u"*pF004"_s) + QueueName(2, u"Fronta"_s);
    AppendQueueState(text, s);
    text += CandidateListStart(2);
    AppendCandidate(text, 2, record.constData());
    text += CandidateListEnd(2) + QueueAlert(1, 2) + OpenedState(true) +
            PrintBoxState(1, u"Tisková skříňka"_s, 1, 2) + NoCamera() +
            CameraState(0, true, u"IP"_s, QByteArray(306, '*')) + ServerQuits() + KeepAlive() +
            ShowWindows();
    int bad = 0;
    const QList<TStateMessage> m = ReadStateMessages(text, &bad);
    QCOMPARE(bad, 0);
    QByteArray letters;
    for (const TStateMessage& one : m)
        letters.append(one.Letter);
    // There is one expected letter per built message, 15 in order. S, W and V come from
    // ServerQuits, KeepAlive and ShowWindows.
    QCOMPARE(letters, QByteArray("XTFKCREQMPHHSWV"));
    QCOMPARE(m[1].Id, 1);
    QCOMPARE(m[1].Value, quint8(1));
    QCOMPARE(m[1].Text, u"*pF004"_s);
    QCOMPARE(m[2].Id, 2);
    QCOMPARE(m[2].Text, u"Fronta"_s);
    QCOMPARE(ReadQueueState(m[3].Body.constData()).NextNumber, 0x4b702a);
    // The record body comes back whole: its embedded "*pE002" does not close the list early, and
    // its "*pX" does not start a message.
    QCOMPARE(m[5].Body, record);
    QCOMPARE(m[7].Id, 1);
    QCOMPARE(m[7].Value, quint8(2));
    QCOMPARE(m[8].Value, quint8(1));
    QCOMPARE(m[9].Text, u"Tisková skříňka"_s);
    QCOMPARE(m[9].Value, quint8(1));
    QCOMPARE(m[9].Value2, quint8(2));
    QCOMPARE(m[10].Id, 2);
    QCOMPARE(m[11].Id, 0);
    QCOMPARE(m[11].Value, quint8(1));
    QCOMPARE(m[11].Text, u"IP"_s);
    QCOMPARE(m[11].Body, QByteArray(306, '*'));
}

// "*pU": the numbers of a queue's candidates without a ticket, all of them, in one message.
void TestStationMessage::noTicketNumbers() {
    // The body is the mask, a three-digit count, then three digits per number, so {100, 7} gives
    // count 002, then 100 and 007. The count stops at 999, so 1200 numbers give 9 + 3 × 999 = 3006
    // bytes.
    QCOMPARE(NoTicketNumbers(2, {100, 7}), QByteArray("*pU002002100007"));
    QCOMPARE(NoTicketNumbers(256, {}), QByteArray("*pU256000"));
    QList<int> many;
    for (int i = 0; i < 1200; ++i)
        many.append(i % 1000);
    QCOMPARE(NoTicketNumbers(2, many).size(), 9 + 3 * 999);
    const QByteArray m = NoTicketNumbers(2, {100, 7});
    // Every prefix waits on a stream, including prefixes that end inside the list of numbers.
    for (qsizetype n = 0; n < m.size(); ++n)
        QCOMPARE(StateLength(m.constData(), n, true), 0);
    int bad = 0;
    const QList<TStateMessage> read =
        ReadStateMessages(m + NoTicketNumbers(4, {}) + OpenedState(true), &bad);
    QCOMPARE(bad, 0);
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[0].Letter, 'U');
    QCOMPARE(read[0].Id, 2);
    QCOMPARE(read[0].Numbers, (QList<int>{100, 7}));
    QCOMPARE(read[1].Id, 4);
    QVERIFY(read[1].Numbers.isEmpty());
}

void TestStationMessage::candidateListDelimitedByItsOwnEnd() {
    // List 4 opens and closes inside list 2. Each list is closed only by the E carrying its own
    // mask, so list 2 spans list 4 and takes both a and c, while list 4 takes b.
    QByteArray text = CandidateListStart(2);
    AppendCandidate(text, 2, Record('a').constData());
    text += CandidateListStart(4);
    AppendCandidate(text, 4, Record('b').constData());
    text += CandidateListEnd(4);
    AppendCandidate(text, 2, Record('c').constData());
    text += CandidateListEnd(2);
    const QList<TStateMessage> m = ReadStateMessages(text);
    const TCandidateList two = FindCandidateList(m, 2);
    QVERIFY(two.Present);
    QCOMPARE(two.Records, (QList<QByteArray>{Record('a'), Record('c')}));
    const TCandidateList four = FindCandidateList(m, 4);
    QVERIFY(four.Present);
    QCOMPARE(four.Records, QList<QByteArray>{Record('b')});
    QVERIFY(!FindCandidateList(m, 8).Present);
    // A list without its end is not taken half.
    QByteArray cut = CandidateListStart(2);
    AppendCandidate(cut, 2, Record('a').constData());
    const TCandidateList open = FindCandidateList(ReadStateMessages(cut), 2);
    QVERIFY(!open.Present);
    QVERIFY(open.Records.isEmpty());
}

// The rows give the text, the letters of the messages still read, and the malformed count. K needs
// a 44-byte body and gets 8. The F length byte 0x20 asks for 32 bytes. Camera flag 1 requires the
// 306-byte block, while flag 0 needs none.
void TestStationMessage::malformedStates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<int>("malformed");
    QTest::newRow("truncated state") << QByteArray("*pK002\x01\x02") << QByteArray() << 1;
    // The R record falls short of its 102 bytes. The reader does not take the following name as
    // record bytes, so the F is still read.
    QTest::newRow("truncated record then name")
        << QByteArray("*pR002abc") + QueueName(2, u"a"_s) << QByteArray("F") << 1;
    QTest::newRow("name longer than the text") << QByteArray("*pF002\x20"
                                                             "ab")
                                               << QByteArray() << 1;
    QTest::newRow("non-digit mask") << QByteArray("*pE0a2*pX") << QByteArray("X") << 1;
    QTest::newRow("unknown letter") << QByteArray("*pZ*pS") << QByteArray("S") << 1;
    QTest::newRow("garbage") << QByteArray("\xff\x00*pV", 5) << QByteArray("V") << 1;
    QTest::newRow("camera block missing") << QByteArray("*pH0001\x02IP") << QByteArray() << 1;
    QTest::newRow("camera without block")
        << QByteArray("*pH0000\x02IP*pX") << QByteArray("HX") << 0;
    QTest::newRow("opened cut short") << QByteArray("*pM*pX") << QByteArray("X") << 1;
    QTest::newRow("warning cut short") << QByteArray("*pQ001*pM1") << QByteArray("M") << 1;
    // Count 002 announces two numbers, but "*pX" follows 100, so the U is dropped and the X is
    // kept.
    QTest::newRow("fewer numbers than counted")
        << QByteArray("*pU002002100*pX") << QByteArray("X") << 1;
    QTest::newRow("count not digits") << QByteArray("*pU0020x1100*pX") << QByteArray("X") << 1;
}

void TestStationMessage::malformedStates() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, letters);
    QFETCH(int, malformed);
    int bad = 0;
    QByteArray got;
    for (const TStateMessage& m : ReadStateMessages(text, &bad))
        got.append(m.Letter);
    QCOMPARE(got, letters);
    QCOMPARE(bad, malformed);
}

// Counters() keeps tallies across calls, so the test compares differences. "*pZ" and "*pD0" count
// as 2 malformed commands, "*pK0" counts as one malformed state, and "*pX" is kept.
void TestStationMessage::countersSeeMalformedRuns() {
    const int commands = Counters().MalformedCommands;
    const int states = Counters().MalformedStates;
    CutCommands("*pZ*pD0*pX");
    ReadStateMessages("*pK0");
    QCOMPARE(Counters().MalformedCommands - commands, 2);
    QCOMPARE(Counters().MalformedStates - states, 1);
}

QTEST_GUILESS_MAIN(TestStationMessage)
#include "tst_stationmessage.moc"
