// Frames, CRC and the per-device queues, without a port.
#include "bus/crc16.h"
#include "bus/serialport.h"
#include "bus/vantrelpacket.h"
#include "fakebusport.h"

#include <QtTest>

using namespace lobrana::devices;

class TestVantrelPacket : public QObject {
    Q_OBJECT
private slots:
    void crcCheckValue();
    void crcModes();
    void frameBytes();
    void splitsLongData();
    void replaceDropsOnlyQueued();
    void refusesLongDataWithReplace();
    void pendingResendAndTimeout();
    void cyclicTakesTurns();
    void silenceInsideFrame_data();
    void silenceInsideFrame();
    void frameBehindDamagedLength();
};

// The fixed check string pins the CRC algorithm; the second value is the CRC of the header in
// frameBytes.
void TestVantrelPacket::crcCheckValue() {
    QCOMPARE(Crc16(QByteArrayView("123456789")), std::uint16_t(0x4B37));
    // These four bytes are address 3, sequence 0x10, command 'W' and length 0; frameBytes expects
    // the frame to end in 95 3f.
    QCOMPARE(Crc16(QByteArray::fromHex("03105700")), std::uint16_t(0x953F));
}

void TestVantrelPacket::crcModes() {
    // Four bytes to check, followed by two slots where mode 1 stores the CRC.
    QByteArray b = QByteArray::fromHex("0310570000 00");
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    QCOMPARE(Crc16(p, 4, 0), std::uint16_t(0x953F));
    QCOMPARE(b.right(2), QByteArray::fromHex("0000")); // mode 0 stores nothing
    // Mode 1 returns the same CRC and also writes it after the four bytes.
    QCOMPARE(Crc16(p, 4, 1), std::uint16_t(0x953F));
    QCOMPARE(b.mid(4, 2), QByteArray::fromHex("953f")); // high byte first
    // Mode 2 compares the computed CRC with the two stored bytes and returns 1 when they match.
    QCOMPARE(Crc16(p, 4, 2), std::uint16_t(1));
    // Changing the low CRC byte from 3f to 3e makes the check return 0.
    b[5] = 0x3E;
    QCOMPARE(Crc16(p, 4, 2), std::uint16_t(0));
}

void TestVantrelPacket::frameBytes() {
    TVantrelPacket packet;
    packet.Address = 3;
    packet.Sequence = 0x10;
    packet.Command = 'W';
    // The frame is the start mark, address, sequence, command, data length, data, then the CRC
    // high byte first.
    QCOMPARE(packet.Frame(), QByteArray::fromHex("2a 03 10 57 00 95 3f"));
    packet.Data = QByteArray(255, '*'); // start marks inside data are just data
    const QByteArray frame = packet.Frame();
    // 262 = 1 start mark + 4 header bytes + 255 data bytes + 2 CRC bytes.
    QCOMPARE(frame.size(), 262);
    QCOMPARE(std::uint8_t(frame[4]), std::uint8_t(255));
    QByteArray copy = frame;
    // The check skips the start mark and covers 259 = 4 + 255 bytes, then compares the two bytes
    // after them.
    QCOMPARE(Crc16(reinterpret_cast<std::uint8_t*>(copy.data()) + 1, 259, 2), std::uint16_t(1));
}

void TestVantrelPacket::splitsLongData() {
    // Address 5; the second argument is the interval the timing tests measure against: a step of
    // exactly 1000 is too early, 1001 is late enough.
    TVantrelDevice device(5, 1000);
    device.AddPacket('T', QByteArray(600, 'x'), false);
    device.AddPacket('W', {}, false);
    QCOMPARE(device.Queue.Count(), 4);
    QList<qsizetype> sizes;
    for (int i = 0; i < 4; ++i) {
        auto p = device.Queue.TakeFirst();
        QCOMPARE(p->Address, std::uint8_t(5));
        QCOMPARE(p->List, &device.Queue);
        sizes.append(p->Data.size());
    }
    // 600 bytes split into 255 + 255 + 90; the empty W packet follows as the fourth.
    QCOMPARE(sizes, QList<qsizetype>({255, 255, 90, 0}));
}

void TestVantrelPacket::replaceDropsOnlyQueued() {
    TVantrelDevice device(1, 1000);
    device.AddPacket('D', QByteArray("first"), true);
    // The first one goes out and is pending: replace must not touch it.
    auto choice = device.NextPacket(7, 1'000'000);
    QVERIFY(choice.transmission);
    device.AddPacket('D', QByteArray("second"), true);
    device.AddPacket('I', QByteArray("keep"), false);
    device.AddPacket('D', QByteArray("third"), true);
    QCOMPARE(device.Queue.DataOf('D'), QList<QByteArray>{QByteArray("third")});
    QCOMPARE(device.Queue.DataOf('I'), QList<QByteArray>{QByteArray("keep")});
    QCOMPARE(device.PendingCopy()->Data, QByteArray("first"));
}

void TestVantrelPacket::refusesLongDataWithReplace() {
    TVantrelDevice device(1, 1000);
    device.AddPacket('T', QByteArray("old"), false);
    try {
        device.AddPacket('T', QByteArray(256, 'x'), true);
        QFAIL("no error");
    } catch (const EComError& e) {
        // The throw comes from the combination of more than 255 bytes with replace.
        QCOMPARE(e.Message(), QStringLiteral("Ilegal combination (Data Length 256 and cache"));
    }
    QVERIFY_THROWS_EXCEPTION(EComError, device.AddCyclicPacket('D', QByteArray(300, 'x'), true));
    // The refused calls left the old T packet in place.
    QCOMPARE(device.Queue.Count(), 1); // nothing queued, nothing dropped
    QCOMPARE(device.CyclicQueue.Count(), 0);
    // Here replace drops the old T and queues the new one, so the count stays 1.
    device.AddPacket('T', QByteArray(255, 'x'), true); // 255 is fine
    QCOMPARE(device.Queue.Count(), 1);
}

void TestVantrelPacket::pendingResendAndTimeout() {
    TVantrelDevice device(2, 1000);
    device.AddPacket('B', QByteArray("1"), false);
    device.AddPacket('B', QByteArray("2"), false);
    qint64 t = 5'000'000;
    auto c = device.NextPacket(10, t);
    QVERIFY(c.transmission);
    QCOMPARE(c.transmission->Sequence, std::uint8_t(10));
    // Once it is taken out, the transmission belongs to no queue.
    QCOMPARE(c.transmission->List, nullptr);
    QVERIFY(!device.NextPacket(11, t + 1000).transmission); // not yet: 1000 is not more
    int timeouts = 0;
    // Each resend carries the same pending packet with Tries counting up; timedOut is raised only
    // at the third try, and resends go on after it.
    for (int resend = 1; resend <= 5; ++resend) {
        t += 1001;
        c = device.NextPacket(std::uint8_t(10 + resend), t);
        QVERIFY(c.transmission);
        QCOMPARE(c.transmission->Data, QByteArray("1")); // the queued one waits
        QCOMPARE(c.transmission->Tries, resend);
        if (c.timedOut) {
            ++timeouts;
            QCOMPARE(resend, 3);
        }
    }
    QCOMPARE(timeouts, 1);
    // A reply to an earlier transmission no longer matches; the latest one does.
    TVantrelPacket reply;
    reply.Address = 2;
    // Sequence 14 was the fourth try; only 15, the fifth, is current.
    reply.Sequence = 14;
    QVERIFY(!device.MatchReply(reply));
    reply.Sequence = 15;
    reply.Address = 3;
    QVERIFY(!device.MatchReply(reply));
    reply.Address = 2;
    // A matching reply returns the request and frees the device, so queued packet 2 goes next
    // without waiting.
    auto request = device.MatchReply(reply);
    QVERIFY(request);
    QCOMPARE(request->Data, QByteArray("1"));
    c = device.NextPacket(16, t);
    QCOMPARE(c.transmission->Data, QByteArray("2"));
}

void TestVantrelPacket::cyclicTakesTurns() {
    TVantrelDevice device(0, 1000);
    device.AddCyclicPacket('W', {}, true);
    device.AddCyclicPacket('D', QByteArray("d"), true);
    // Replacing removes the first W and appends the new one, which is why D goes out first.
    device.AddCyclicPacket('W', {}, true); // replaced: still one W, now behind D
    QCOMPARE(device.CyclicQueue.Count(), 2);
    qint64 t = 9'000'000;
    QStringList order;
    TVantrelPacket reply;
    reply.Address = 0;
    for (int i = 0; i < 4; ++i) {
        auto c = device.NextPacket(std::uint8_t(i), t);
        QVERIFY(c.transmission);
        order.append(QString(QChar::fromLatin1(c.transmission->Command)));
        reply.Sequence = std::uint8_t(i);
        QVERIFY(device.MatchReply(reply));
        // After a reply, the next cyclic packet waits more than 1000: nothing at t + 1000, a
        // packet at t + 1001.
        QVERIFY(!device.NextPacket(99, t + 1000).transmission); // idle for the period first
        t += 1001;
    }
    QCOMPARE(order, QStringList({QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("D"),
                                 QStringLiteral("W")}));
    QCOMPARE(device.CyclicQueue.Count(), 2);
    // A one-shot packet goes before the cyclic ones, and a new cyclic packet goes out at once.
    device.AddPacket('B', {}, false);
    // t - 1000 is only 1 after the last cyclic send, yet the one-shot packet goes out.
    auto c = device.NextPacket(50, t - 1000);
    QCOMPARE(c.transmission->Command, 'B');
    reply.Sequence = 50;
    QVERIFY(device.MatchReply(reply));
    device.AddCyclicPacket('I', {}, false);
    // A newly added cyclic packet also skips the wait, going out 1 after the reply.
    c = device.NextPacket(51, t - 999);
    QVERIFY(c.transmission);
}

void TestVantrelPacket::silenceInsideFrame_data() {
    QTest::addColumn<int>("characterMicros");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("whole");
    // USB adapters pause up to 16 ms inside a frame; slow lines pause a few characters.
    QTest::newRow("57600 bit/s, 25 ms") << 174 << 25 << true;
    QTest::newRow("57600 bit/s, 40 ms") << 174 << 40 << false;
    QTest::newRow("300 bit/s, 3 characters") << 33334 << 100 << true;
    QTest::newRow("300 bit/s, 5 characters") << 33334 << 167 << false;
}

void TestVantrelPacket::silenceInsideFrame() {
    QFETCH(int, characterMicros);
    QFETCH(int, pauseMs);
    QFETCH(bool, whole);
    const QByteArray frame = TVantrelPacket{0, 9, 'K', QByteArray::fromHex("04")}.Frame();
    // The frame holds a single start mark, so after a cut the receiver cannot resynchronise on a
    // byte inside it.
    QCOMPARE(frame.count('*'), 1);
    TFakeBusPort port(characterMicros);
    // The first four bytes arrive, then the line is silent for pauseMs before the rest follows.
    port.Arrive(frame.first(4), 1000);
    port.Silence(1005, 1000 + pauseMs);
    port.Arrive(frame.sliced(4), 1001 + pauseMs);
    port.Silence(1200 + pauseMs, 1400 + pauseMs); // and the tail of a cut frame goes too
    QCOMPARE(port.frames.size(), whole ? 1 : 0);
    QCOMPARE(port.cutShort, whole ? 0 : 1);
    // Whether kept or cut, nothing stays buffered in the receiver.
    QCOMPARE(port.receiver.Held(), 0);
}

void TestVantrelPacket::frameBehindDamagedLength() {
    // A damaged length byte promises 200 bytes; the sound frame right behind it is not lost,
    // and neither is the one that comes after the silence.
    QByteArray damaged = TVantrelPacket{0, 1, 'K', QByteArray::fromHex("04")}.Frame();
    // Byte 4 is the data-length byte, as frameBytes shows.
    damaged[4] = char(200);
    const QByteArray behind = TVantrelPacket{0, 2, 'K', QByteArray::fromHex("02")}.Frame();
    const QByteArray later = TVantrelPacket{3, 7, 'A', {}}.Frame();
    TFakeBusPort port;
    port.Arrive(damaged + behind, 1000);
    port.Silence(1005, 1040);
    port.Arrive(later, 2000);
    // Only the damaged frame is counted as cut short; behind and later both arrive intact.
    QCOMPARE(port.cutShort, 1);
    QCOMPARE(port.frames.size(), 2);
    QCOMPARE(port.frames[0].Sequence, std::uint8_t(2));
    QCOMPARE(port.frames[0].Data, QByteArray::fromHex("02"));
    QCOMPARE(port.frames[1].Command, 'A');
    QCOMPARE(port.receiver.Held(), 0);
}

QTEST_GUILESS_MAIN(TestVantrelPacket)
#include "tst_vantrelpacket.moc"
