// The bus master against the simulated devices over a pseudo-terminal pair.
#include "busfixture.h"

#include <QDir>
#include <QFile>

#include <thread>

using namespace lobrana::devices;
using lobrana::devsim::TDisplayConfig;
using lobrana::devsim::TSimConfig;

namespace {

// Upper bound in milliseconds for each qWaitFor below; the waits poll the log or counters while
// the event loop runs.
constexpr int kWait = 5000;

// Turns a compact hex literal into the spaced form the log stores, so "0a0b 0c" becomes "0a 0b
// 0c"; fromHex skips the space, and toHex(' ') puts one between every byte.
QString Hex(const char* hex) {
    return QString::fromLatin1(QByteArray::fromHex(hex).toHex(' '));
}

// Filled by RecordReplies, one entry per reply event in each list, so index i of data, commands
// and requests always belong to the same reply.
struct Replies {
    QList<QByteArray> data;
    QList<char> commands;
    QList<QByteArray> requests;
};

// How many descriptors of this process have the device open.
int OpenDescriptorsOf(const QString& device) {
    // Each entry under /proc/self/fd is a symlink to what that descriptor has open, so counting
    // links whose target equals the device path counts this process's open handles on it; the
    // count is Linux-specific.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int n = 0;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)) == device;
    return n;
}

// The handler captures r by reference, so r must outlive every reply the master can still deliver
// to it.
void RecordReplies(TVantrelThread& master, Replies& r) {
    master.SetOnReply([&r](TVantrelThread*, TVantrelDevice*, const QByteArray& data, char command,
                           const TVantrelPacket& request) {
        r.data.append(data);
        r.commands.append(command);
        r.requests.append(request.Data);
    });
}

} // namespace

class TestVantrelThread : public QObject {
    Q_OBJECT
private slots:
    void requestBytesOnTheWire();
    void badCrcIgnoredAndResent();
    void garbageAndBadFramesSkipped();
    void damagedLengthSwallowsNothing();
    void oneDeviceWaitsOthersGoOn();
    void replaceLeavesLaterPacket();
    void longDataGoesInPieces();
    void repeatedMessageAnsweredOnce();
    void silentDeviceTimesOutOnce();
    void handlersMayChangeDevices();
    void destroyedInsideHandler();
    void destroyedWhileDelivering();
    void vanishedPortReported();
    void openFailureText();
};

// A display at address 3 gets 17 write requests. The test checks that the simulator received them
// with sequence numbers 0 to 16 in order, and pins the exact bytes of the last frame.
void TestVantrelThread::requestBytesOnTheWire() {
    TSimConfig config;
    config.displays = {TDisplayConfig{3, 2}};
    TBusFixture bus(TBusFixture::Quiet(config));
    auto device = bus.master->Devices.AddDevice(3, 1000);
    for (int i = 0; i < 17; ++i)
        device->AddPacket('W', {}, false);
    // In these tests "rx" entries are frames the simulated devices received from the master, and
    // "tx" entries are what they sent back.
    QVERIFY(QTest::qWaitFor([&] { return bus.log.Frames(QStringLiteral("rx"), 3).size() >= 17; },
                            kWait));
    const auto frames = bus.log.Frames(QStringLiteral("rx"), 3);
    for (int i = 0; i < 17; ++i)
        QCOMPARE(frames[i].value(QStringLiteral("seq")).toInt(), i);
    QCOMPARE(frames[16].value(QStringLiteral("raw")).toString(), Hex("2a0310570095 3f"));
}

// "corrupt 1" makes the simulator send one reply whose CRC fails; the log marks it with crc false.
// The master must not deliver that reply and must keep the packet pending. It resends only once
// the fixture clock passes the 1000 given to AddDevice.
void TestVantrelThread::badCrcIgnoredAndResent() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    auto device = bus.master->Devices.AddDevice(0, 1000);
    QVERIFY(bus.Command(QStringLiteral("corrupt 1")));
    device->AddPacket('B', QByteArray::fromHex("010600"), false);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonObject& o : bus.log.All())
                if (o.value(QStringLiteral("dir")).toString() == u"tx" &&
                    !o.value(QStringLiteral("crc")).toBool())
                    return true;
            return false;
        },
        kWait));
    // A real-time pause without moving the bus clock, so any wrong delivery or early resend would
    // show before the checks.
    QTest::qWait(150);
    QVERIFY(replies.commands.isEmpty());
    QCOMPARE(bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("B")).size(), 1);
    QVERIFY(device->HasPending());

    bus.clock.Advance(1001); // about one second after the send
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 1; }, kWait));
    const auto sent = bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("B"));
    QCOMPARE(sent.size(), 2);
    // The resend goes out under the next sequence number, not the one of the failed attempt.
    QCOMPARE(sent[1].value(QStringLiteral("seq")).toInt(),
             sent[0].value(QStringLiteral("seq")).toInt() + 1);
    QCOMPARE(replies.commands[0], 'A');
    // The handler gets the original request data, so the reply is matched to its packet across the
    // resend.
    QCOMPARE(replies.requests[0], QByteArray::fromHex("010600"));
    QVERIFY(!device->HasPending());
}

// Noise from "garbage 40" on the line must not cost a retry: the reply is taken and exactly one B
// frame was sent.
void TestVantrelThread::garbageAndBadFramesSkipped() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    auto device = bus.master->Devices.AddDevice(0, 1000);
    QVERIFY(bus.Command(QStringLiteral("garbage 40")));
    device->AddPacket('B', QByteArray("1"), false);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 1; }, kWait));
    QCOMPARE(bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("B")).size(), 1); // no resend

    // A bad frame, then a good one: a device message right behind a corrupted reply.
    int messages = 0;
    // Counts only 'K' messages, and answers every message with 'A' through the command
    // out-parameter.
    bus.master->SetOnMessage(
        [&](TVantrelThread*, const TVantrelPacket& m, std::uint8_t&, char& command) {
            messages += m.Command == 'K';
            command = 'A';
        });
    // The delay holds the reply back so that, after the corrupted reply, the key press from "press
    // 3" follows it on the line; the master has to drop the bad frame and still decode the message
    // behind it.
    QVERIFY(bus.Command(QStringLiteral("delay 100")));
    QVERIFY(bus.Command(QStringLiteral("corrupt 1")));
    device->AddPacket('B', QByteArray("2"), false);
    QVERIFY(QTest::qWaitFor(
        [&] { return bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("B")).size() == 2; },
        kWait));
    QVERIFY(bus.Command(QStringLiteral("press 3")));
    QVERIFY(QTest::qWaitFor([&] { return messages == 1; }, kWait));
    // Still one reply: the corrupted second one was discarded, not delivered.
    QCOMPARE(replies.commands.size(), 1); // the corrupted reply was not taken
    QVERIFY(bus.Command(QStringLiteral("delay 0")));
    // With the delay cleared, advancing past the timeout triggers the resend whose good reply
    // becomes the second delivered one.
    bus.clock.Advance(1001);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 2; }, kWait));
}

void TestVantrelThread::damagedLengthSwallowsNothing() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    QList<TVantrelPacket> messages;
    bus.master->SetOnMessage(
        [&](TVantrelThread*, const TVantrelPacket& m, std::uint8_t&, char& command) {
            messages.append(m);
            command = 'A';
        });
    auto device = bus.master->Devices.AddDevice(0, 1000);
    // A key message whose length byte the line damaged (it promises 200 bytes), and right
    // behind it a sound one.
    QByteArray damaged = TVantrelPacket{0, 0x40, 'K', QByteArray::fromHex("04")}.Frame();
    // Index 4 is the length byte here, so a parser that trusted the value 200 would take the sound
    // frame behind it as payload.
    damaged[4] = char(200);
    // Guards the setup: the damaged frame holds a single '*', so nothing inside it offers the
    // parser another place to start.
    QCOMPARE(damaged.count('*'), 1);
    const QByteArray sound = TVantrelPacket{0, 0x41, 'K', QByteArray::fromHex("02")}.Frame();
    // "raw" writes both frames back to back onto the line, as one hex string.
    QVERIFY(bus.Command(QStringLiteral("raw ") + QString::fromLatin1((damaged + sound).toHex())));
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 1; }, kWait));
    // Only sequence 0x41 arrives, with its own one-byte data; the damaged frame is dropped rather
    // than merged with the next one.
    QCOMPARE(int(messages[0].Sequence), 0x41);
    QCOMPARE(messages[0].Data, QByteArray::fromHex("02"));

    // Later traffic is not swallowed either: a request is answered at once, without a resend.
    device->AddPacket('W', {}, false);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 1; }, kWait));
    // A single W frame shows the reply was taken at once, so the line was not left out of step.
    QCOMPARE(bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("W")).size(), 1);
    QCOMPARE(messages.size(), 1);
}

void TestVantrelThread::oneDeviceWaitsOthersGoOn() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    // Every reply is held back 200 ms, so the order in which packets go out is visible in the log.
    QVERIFY(bus.Command(QStringLiteral("delay 200")));
    auto a = bus.master->Devices.AddDevice(0, 1000);
    auto b = bus.master->Devices.AddDevice(1, 1000);
    a->AddPacket('B', QByteArray("a1"), false);
    a->AddPacket('B', QByteArray("a2"), false);
    b->AddPacket('S', QByteArray("b1"), false);
    b->AddPacket('S', QByteArray("b2"), false);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 4; }, kWait));
    const auto all = bus.log.All();
    // Log index of the first frame device addr received with this data, compared in the log's
    // spaced hex form; -1 if there is none.
    auto rxIndex = [&](int addr, const char* data) {
        for (int i = 0; i < all.size(); ++i)
            if (all[i].value(QStringLiteral("dir")).toString() == u"rx" &&
                all[i].value(QStringLiteral("addr")).toInt() == addr &&
                all[i].value(QStringLiteral("data")).toString() ==
                    QString::fromLatin1(QByteArray(data).toHex(' ')))
                return i;
        return -1;
    };
    // Log index of the simulator's reply to the frame at rx: the first later tx entry with the
    // same seq and addr, or -1.
    auto replyIndex = [&](int rx) {
        const int seq = all[rx].value(QStringLiteral("seq")).toInt();
        const int addr = all[rx].value(QStringLiteral("addr")).toInt();
        for (int i = rx + 1; i < all.size(); ++i)
            if (all[i].value(QStringLiteral("dir")).toString() == u"tx" &&
                all[i].value(QStringLiteral("seq")).toInt() == seq &&
                all[i].value(QStringLiteral("addr")).toInt() == addr)
                return i;
        return -1;
    };
    const int a1 = rxIndex(0, "a1"), a2 = rxIndex(0, "a2"), b1 = rxIndex(1, "b1");
    QVERIFY(a1 >= 0 && a2 >= 0 && b1 >= 0);
    // While A waits on its first reply, B's first packet is sent; A's second packet goes out only
    // after that reply.
    QVERIFY(b1 > a1 && b1 < a2);  // the second device gets its packet in between
    QVERIFY(a2 > replyIndex(a1)); // the second packet of A waits for the first reply
    QCOMPARE(replies.requests, QList<QByteArray>({"a1", "b1", "a2", "b2"}));
}

void TestVantrelThread::replaceLeavesLaterPacket() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    // Device 0 stops answering, so the W packet stays unanswered and the B packets queue behind
    // it.
    QVERIFY(bus.Command(QStringLiteral("silent on 0")));
    auto device = bus.master->Devices.AddDevice(0, 1000);
    device->AddPacket('W', {}, false);
    QVERIFY(QTest::qWaitFor([&] { return device->HasPending(); }, kWait));
    // The test expects a third argument of true to replace an already queued packet with the same
    // command, so "old" is never sent.
    device->AddPacket('B', QByteArray("old"), true);
    device->AddPacket('B', QByteArray("new"), true);
    QVERIFY(bus.Command(QStringLiteral("silent off 0")));
    bus.clock.Advance(1001);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 2; }, kWait));
    // The W reply carries empty request data, then "new" is the only B request answered.
    QCOMPARE(replies.requests, QList<QByteArray>({QByteArray(), QByteArray("new")}));
    const auto b = bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("B"));
    QCOMPARE(b.size(), 1);
}

void TestVantrelThread::longDataGoesInPieces() {
    TBusFixture bus;
    Replies replies;
    RecordReplies(*bus.master, replies);
    QVERIFY(bus.Command(QStringLiteral("delay 30")));
    auto device = bus.master->Devices.AddDevice(0, 1000);
    QByteArray data;
    // 600 bytes cannot fit one frame. They go as pieces of 255, 255 and 90 bytes, since 600 = 255
    // + 255 + 90. Each piece carries its own request data, so joining the requests rebuilds the
    // data.
    for (int i = 0; i < 600; ++i)
        data.append(char(i % 251));
    device->AddPacket('T', data, false);
    QVERIFY(QTest::qWaitFor([&] { return replies.commands.size() == 3; }, kWait));
    QCOMPARE(replies.requests.join(), data);
    const auto t = bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("T"));
    QCOMPARE(t.size(), 3);
    QCOMPARE(t[0].value(QStringLiteral("len")).toInt(), 255);
    QCOMPARE(t[1].value(QStringLiteral("len")).toInt(), 255);
    QCOMPARE(t[2].value(QStringLiteral("len")).toInt(), 90);
    const auto replyTx = bus.log.Frames(QStringLiteral("tx"), 0);
    QCOMPARE(replyTx.size(), 3);
    // The log order shows that each piece waits for the reply to the previous one.
    QVERIFY(bus.log.IndexOf(t[1]) > bus.log.IndexOf(replyTx[0]));
    QVERIFY(bus.log.IndexOf(t[2]) > bus.log.IndexOf(replyTx[1]));
}

// With "dup" the simulator sends its next message twice (two K frames with one seq). The handler
// must run once. The first copy is answered with the handler's 'A' and data 7. The repeat gets 'N'
// echoing the message's own data.
void TestVantrelThread::repeatedMessageAnsweredOnce() {
    TBusFixture bus;
    bus.master->Devices.AddDevice(0, 1000);
    QList<TVantrelPacket> messages;
    bus.master->SetOnMessage(
        [&](TVantrelThread*, const TVantrelPacket& m, std::uint8_t& data, char& command) {
            messages.append(m);
            // The data out-parameter starts at 0 before the handler sets it.
            QCOMPARE(data, std::uint8_t(0));
            data = 7;
            command = 'A';
        });
    QVERIFY(bus.Command(QStringLiteral("dup")));
    QVERIFY(bus.Command(QStringLiteral("press 2")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            int answers = 0;
            for (const QJsonObject& o : bus.log.Frames(QStringLiteral("rx"), 0))
                answers += o.value(QStringLiteral("cmd")).toString() == u"A" ||
                           o.value(QStringLiteral("cmd")).toString() == u"N";
            return answers == 2;
        },
        kWait));
    QTest::qWait(50);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].Command, 'K');
    QCOMPARE(messages[0].Data, QByteArray::fromHex("04"));
    const auto k = bus.log.Frames(QStringLiteral("tx"), 0, QStringLiteral("K"));
    QCOMPARE(k.size(), 2);
    const int seq = k[0].value(QStringLiteral("seq")).toInt();
    const auto a = bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("A"));
    const auto n = bus.log.Frames(QStringLiteral("rx"), 0, QStringLiteral("N"));
    QCOMPARE(a.size(), 1);
    QCOMPARE(n.size(), 1);
    QCOMPARE(a[0].value(QStringLiteral("seq")).toInt(), seq);
    QCOMPARE(a[0].value(QStringLiteral("data")).toString(), Hex("07"));
    QCOMPARE(n[0].value(QStringLiteral("seq")).toInt(), seq);
    QCOMPARE(n[0].value(QStringLiteral("data")).toString(), Hex("04")); // its own data
    // The master remembers the sequence of the message it last handled, which is how the repeat is
    // recognised here.
    QCOMPARE(bus.master->LastMessageSequence(), seq);
}

void TestVantrelThread::silentDeviceTimesOutOnce() {
    TBusFixture bus;
    QVERIFY(bus.Command(QStringLiteral("silent on")));
    int timeouts = 0;
    int timeoutTries = -1;
    // Counts timeout events and keeps the try count of the last one.
    bus.master->SetOnTimeout([&](TVantrelThread*, TVantrelDevice* device, const TVantrelPacket& p) {
        ++timeouts;
        timeoutTries = p.Tries;
        QCOMPARE(device->Address, std::uint8_t(0));
    });
    auto device = bus.master->Devices.AddDevice(0, 1000);
    device->AddPacket('B', QByteArray("first"), false);
    device->AddPacket('B', QByteArray("waits"), false);
    // Neither the queued second packet nor the cyclic W may go out while the first packet is
    // unanswered.
    device->AddCyclicPacket('W', {}, true);
    auto sent = [&] { return bus.log.Frames(QStringLiteral("rx"), 0).size(); };
    QVERIFY(QTest::qWaitFor([&] { return sent() == 1; }, kWait));
    for (int resend = 1; resend <= 5; ++resend) {
        QTest::qWait(20);
        // Before the clock moves, no resend happens; the 20 ms of real time are not enough.
        QCOMPARE(sent(), qsizetype(resend)); // nothing before the second is over
        bus.clock.Advance(1001);
        QVERIFY(QTest::qWaitFor([&] { return sent() == resend + 1; }, kWait));
        QTest::qWait(20);
        // Traced: resends 1 and 2 give no event; the third resend, the fourth transmission, brings
        // the single event; resends 4 and 5 add none.
        QCOMPARE(timeouts, resend >= 3 ? 1 : 0);
    }
    // The one timeout reported three tries, and transmissions carry on after it.
    QCOMPARE(timeoutTries, 3);
    // Every transmission was the first packet, each under a new sequence number.
    const auto frames = bus.log.Frames(QStringLiteral("rx"), 0);
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames[i].value(QStringLiteral("data")).toString(), Hex("6669727374"));
        if (i > 0)
            QCOMPARE(frames[i].value(QStringLiteral("seq")).toInt(),
                     frames[i - 1].value(QStringLiteral("seq")).toInt() + 1);
    }
}

// The reply handler removes the replying device and adds another from inside the callback. The
// master must survive its device list changing mid-dispatch and then serve the new device.
void TestVantrelThread::handlersMayChangeDevices() {
    TBusFixture bus;
    auto first = bus.master->Devices.AddDevice(0, 1000);
    std::shared_ptr<TVantrelDevice> second;
    int replies = 0;
    bus.master->SetOnReply([&](TVantrelThread* thread, TVantrelDevice* device, const QByteArray&,
                               char, const TVantrelPacket&) {
        ++replies;
        // Only the first device's reply changes the list; the second device's reply just counts,
        // so replies reaches 2 and one device remains.
        if (device == first.get()) {
            // The node changes its address: remove the device, add another, queue for it.
            thread->Devices.RemoveDevice(device);
            second = thread->Devices.AddDevice(1, 1000);
            second->AddPacket('S', QByteArray("x"), true);
        }
    });
    first->AddPacket('W', {}, false);
    QVERIFY(QTest::qWaitFor([&] { return replies == 2; }, kWait));
    QCOMPARE(bus.master->Devices.Count(), 1);
}

void TestVantrelThread::destroyedInsideHandler() {
    TBusFixture bus;
    auto device = bus.master->Devices.AddDevice(0, 1000);
    int replies = 0;
    int later = 0;
    bool returned = false;
    bus.master->SetOnReply(
        [&](TVantrelThread*, TVantrelDevice*, const QByteArray&, char, const TVantrelPacket&) {
            ++replies;
            // Destroys the master from inside its own event; the test expects this to return
            // rather than block.
            bus.master.reset(); // the owner closes the port from inside the event
            returned = true;
        });
    bus.master->SetOnMessage(
        [&](TVantrelThread*, const TVantrelPacket&, std::uint8_t&, char&) { ++later; });
    bus.master->SetOnTimeout(
        [&](TVantrelThread*, TVantrelDevice*, const TVantrelPacket&) { ++later; });
    // Before: both the master and the simulator hold the device path open.
    QCOMPARE(OpenDescriptorsOf(bus.sim->DevicePath()), 2);
    device->AddPacket('W', {}, false);
    device->AddPacket('B', QByteArray("next"), false);
    device->AddCyclicPacket('W', {}, true);
    QVERIFY(QTest::qWaitFor([&] { return returned; }, kWait));
    QCOMPARE(OpenDescriptorsOf(bus.sim->DevicePath()), 1); // only the devices' side is open

    // Nothing goes out or comes in any more: no packet, poll or resend, no event.
    const qsizetype sent = bus.log.Frames(QStringLiteral("rx")).size();
    // A key press would raise a message event, and each clock step would be due for a resend or
    // poll, if the master still ran.
    QVERIFY(bus.Command(QStringLiteral("press 1")));
    for (int i = 0; i < 5; ++i) {
        bus.clock.Advance(1001);
        QTest::qWait(40);
    }
    QCOMPARE(replies, 1);
    QCOMPARE(later, 0);
    QCOMPARE(bus.log.Frames(QStringLiteral("rx")).size(), sent);
}

void TestVantrelThread::destroyedWhileDelivering() {
    TBusFixture bus;
    auto device = bus.master->Devices.AddDevice(0, 1000);
    bool called = false;
    bus.master->SetOnReply([&](TVantrelThread*, TVantrelDevice*, const QByteArray&, char,
                               const TVantrelPacket&) { called = true; });
    device->AddPacket('W', {}, false);
    // Without running the event loop: the bus thread now waits for the main thread.
    for (int i = 0; i < 500 && bus.log.Frames(QStringLiteral("tx"), 0).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The simulator has replied, but the main thread runs no event loop, so the reply event is
    // left waiting for delivery.
    QVERIFY(!bus.log.Frames(QStringLiteral("tx"), 0).isEmpty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Destruction must discard the waiting event instead of blocking until the main thread
    // delivers it.
    bus.master.reset(); // must not wait for the handler forever
    QTest::qWait(50);
    // Running the loop afterwards must not deliver the discarded reply.
    QVERIFY(!called); // the events were cleared first
}

void TestVantrelThread::vanishedPortReported() {
    TBusFixture bus;
    int lost = 0;
    bus.master->SetOnPortLost([&](TVantrelThread*, const QString&) { ++lost; });
    QStringList errors;
    bus.master->SetErrorLog([&](const QString& text) { errors.append(text); });
    // Waits for the loop so that the loss is noticed by a running loop, not at start-up.
    QVERIFY(QTest::qWaitFor([&] { return bus.master->LoopRunning(); }, kWait));
    bus.sim.reset(); // the adapter is pulled out
    QVERIFY(QTest::qWaitFor([&] { return lost == 1; }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return !bus.master->LoopRunning(); }, kWait));
    // Extra time in which a second port-lost event or error text would show up.
    QTest::qWait(50);
    QCOMPARE(lost, 1);
    QCOMPARE(errors.size(), 1);
}

void TestVantrelThread::openFailureText() {
    try {
        // Opening COM77 is expected to throw; the message must begin with the class name and port.
        TVantrelThread master(QStringLiteral("COM77"));
        QFAIL("opened");
    } catch (const EComError& e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("TVantrelThread-COM77:")),
                 qPrintable(e.Message()));
    }
}

// Runs the test slots with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestVantrelThread)
#include "tst_vantrelthread.moc"
