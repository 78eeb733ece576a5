// lobrana-devsim as outside tests use it: options, commands on standard input, JSON lines out,
// tickets as PNG files, with the bus master on the linked device path.
#include "bus/crc16.h"
#include "bus/vantrelthread.h"
#include "codec/modifiedhuffman.h"
#include "simulator.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lobrana::devices;
using namespace lobrana::tickets;

namespace {

// Runs the simulator as a child process and collects what it prints: the first line of standard
// output is kept as text (the tests compare it with the link path), and every later line is parsed
// as one JSON event.
class TDevsim {
public:
    explicit TDevsim(const QStringList& args) {
        // The build directory comes from the environment, which initTestCase requires to be set.
        const QString program = qEnvironmentVariable("LOBRANA_BUILD_DIR") +
                                QStringLiteral("/tools/devsim/lobrana-devsim");
        m_process.setProgram(program);
        m_process.setArguments(args);
        // Output can arrive in any chunks, so bytes are buffered and only complete
        // newline-terminated lines are taken out; a trailing partial line waits in m_buffer for
        // the next chunk. A line that is not valid JSON still adds an event, as an empty object.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer.append(m_process.readAllStandardOutput());
            for (qsizetype nl; (nl = m_buffer.indexOf('\n')) >= 0;) {
                const QByteArray line = m_buffer.first(nl);
                m_buffer.remove(0, nl + 1);
                if (firstLine.isEmpty())
                    firstLine = QString::fromLocal8Bit(line);
                else
                    events.append(QJsonDocument::fromJson(line).object());
            }
        });
        // Starting is asynchronous; Started() is what waits for the process and its first line.
        m_process.start();
    }
    // A still-running simulator is killed and awaited briefly so that QProcess is not destroyed
    // while its process lives.
    ~TDevsim() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    // Both waits spin the event loop, which is what lets the output handler run and fill
    // firstLine. Each wait allows up to 5 seconds.
    bool Started() {
        return m_process.waitForStarted(5000) &&
               QTest::qWaitFor([this] { return !firstLine.isEmpty(); }, 5000);
    }
    // The simulator reads one command per line, hence the appended newline.
    void Send(const QString& line) { m_process.write(line.toUtf8() + '\n'); }
    // Scans from index after on every poll and returns the first event whose "event" field equals
    // name. The result is empty if none turns up within 5 seconds, so callers test it rather than
    // the wait's result. Passing a later after skips events already consumed.
    QJsonObject WaitEvent(const QString& name, int after = 0) {
        QJsonObject found;
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                for (qsizetype i = after; i < events.size(); ++i)
                    if (events[i].value(QStringLiteral("event")).toString() == name) {
                        found = events[i];
                        return true;
                    }
                return false;
            },
            5000);
        return found;
    }
    QProcess& Process() { return m_process; }

    QString firstLine;
    QList<QJsonObject> events;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// One message a device sent on its own, as the master's message callback reports it.
struct Message {
    std::uint8_t address;
    char command;
    QByteArray data;
};

// A request frame of the bus master.
QByteArray Request(std::uint8_t address, std::uint8_t sequence, char command,
                   const QByteArray& data = {}) {
    // Layout: '*', address, sequence, command, one length byte, data, then two bytes for the check
    // sum. A data length above 255 does not fit the length byte.
    QByteArray frame;
    frame.append('*').append(char(address)).append(char(sequence)).append(command);
    frame.append(char(data.size())).append(data).append(2, '\0');
    // The check sum covers address through data: it skips the leading '*' and the two trailing
    // bytes, so the count is size minus 3. For example, 4 data bytes give an 11-byte frame with 8
    // bytes covered.
    Crc16(reinterpret_cast<std::uint8_t*>(frame.data()) + 1, int(frame.size()) - 3, 1);
    return frame;
}

// The simulator core in-process, with the time passed in by the test.
struct TSimCore {
    // Every frame the simulator writes to the line, in order; the int passed with each frame is
    // ignored.
    QList<QByteArray> sent;
    QList<QJsonObject> events;
    // The simulator is driven only by Command, Feed and Tick calls, each given the current time,
    // so the tests control the clock exactly.
    lobrana::devsim::TBusSimulator sim{{},
                                       [this](const QByteArray& frame, int) { sent << frame; },
                                       [this](const QJsonObject& o) { events << o; }};
    // Counts the collected events whose "event" field equals the given name.
    int Count(const QString& event) const {
        int n = 0;
        for (const QJsonObject& o : events)
            n += o.value(QStringLiteral("event")).toString() == event;
        return n;
    }
};

} // namespace

class TestDevsim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void drivesTheControllerAndDisplays();
    void printsTickets();
    void refusesWithFault();
    void faultCodeIsHexadecimal_data();
    void faultCodeIsHexadecimal();
    void silentDeviceSendsNothing();
    void everyRequestGetsOneReply();
    void rejectsBadOptions();

private:
    // Opens a bus master on the simulator's link and routes its callbacks into m_messages and
    // m_replies.
    std::unique_ptr<TVantrelThread> OpenMaster(const QString& path);
    // Messages the devices sent on their own, cleared by each OpenMaster call.
    QList<Message> m_messages;
    // Each reply to a request the master sent, as its command letter and data.
    QList<std::pair<char, QByteArray>> m_replies;
};

void TestDevsim::initTestCase() {
    QVERIFY(!qEnvironmentVariable("LOBRANA_BUILD_DIR").isEmpty());
}

std::unique_ptr<TVantrelThread> TestDevsim::OpenMaster(const QString& path) {
    TVantrelThread::Options options;
    // No start delay, so the master talks to the simulator at once.
    options.startDelayMs = 0;
    auto master = std::make_unique<TVantrelThread>(path, options);
    m_messages.clear();
    m_replies.clear();
    master->SetOnMessage(
        [this](TVantrelThread*, const TVantrelPacket& m, std::uint8_t&, char& command) {
            m_messages.append(Message{m.Address, m.Command, m.Data});
            // The callback gets the answer command by reference; it is set to 'A' for every
            // message.
            command = 'A';
        });
    master->SetOnReply([this](TVantrelThread*, TVantrelDevice*, const QByteArray& data,
                              char command, const TVantrelPacket&) {
        m_replies.append({command, data});
    });
    return master;
}

void TestDevsim::drivesTheControllerAndDisplays() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus0"));
    // Display at address 2 with 3 as its announced value, software version 3.7 and name "Box".
    // These are checked below in the announcement bytes 03 07, "Box\0" and the display's byte 35.
    TDevsim sim({QStringLiteral("--link"), link, QStringLiteral("--display"), QStringLiteral("2:3"),
                 QStringLiteral("--sw-version"), QStringLiteral("3.7"), QStringLiteral("--name"),
                 QStringLiteral("Box")});
    QVERIFY(sim.Started());
    QCOMPARE(sim.firstLine, link);
    QVERIFY(QFileInfo(link).isSymLink());
    auto master = OpenMaster(link);
    auto controller = master->Devices.AddDevice(0, 1000);
    auto display = master->Devices.AddDevice(2, 1000);

    // Every device announces itself at start, as at power-on; the rest follows in order.
    sim.Send(QStringLiteral("press 0 1"));
    sim.Send(QStringLiteral("paper 2"));
    sim.Send(QStringLiteral("door 1 1"));
    // Five messages: the two announcements first (controller, then display), then one message per
    // command in the order sent: K, E, V.
    QVERIFY(QTest::qWaitFor([&] { return m_messages.size() == 5; }, 10000));
    QCOMPARE(m_messages[0].command, 'R');
    QCOMPARE(m_messages[0].address, std::uint8_t(0));
    QCOMPARE(m_messages[0].data.size(), 39);
    QCOMPARE(m_messages[0].data.left(2), QByteArray::fromHex("0307"));
    QCOMPARE(m_messages[0].data.mid(3, 4), QByteArray("Box\0", 4));
    QCOMPARE(m_messages[1].command, 'R');
    QCOMPARE(m_messages[1].address, std::uint8_t(2));
    QCOMPARE(m_messages[1].data.size(), 36);
    QCOMPARE(int(m_messages[1].data[35]), 3);
    QCOMPARE(m_messages[2].command, 'K');
    QCOMPARE(m_messages[2].data, QByteArray::fromHex("03"));
    QCOMPARE(m_messages[3].command, 'E');
    QCOMPARE(m_messages[3].data, QByteArray::fromHex("000002"));
    QCOMPARE(m_messages[4].command, 'V');
    QCOMPARE(m_messages[4].data, QByteArray::fromHex("02"));

    // Display rows come back as text: "  5", "---", dark.
    display->AddPacket('D', QByteArray::fromHex("00006d 404040 000000 000000 000000"), false);
    const QJsonObject shown = sim.WaitEvent(QStringLiteral("display"));
    QCOMPARE(shown.value(QStringLiteral("addr")).toInt(), 2);
    QCOMPARE(shown.value(QStringLiteral("rows")).toVariant().toStringList(),
             QStringList({QStringLiteral("  5"), QStringLiteral("---"), QStringLiteral("   ")}));
    controller->AddPacket('W', {}, false);
    display->AddPacket('Q', {}, false); // unknown to a display
    // Three replies, for D, W and Q. The unknown Q is answered too, just not with 'A'.
    QVERIFY(QTest::qWaitFor([&] { return m_replies.size() == 3; }, 5000));
    int accepted = 0;
    for (const auto& reply : std::as_const(m_replies))
        accepted += reply.first == 'A';
    QCOMPARE(accepted, 2); // digits and poll accepted, the unknown command refused

    // Every frame is reported as JSON, both ways.
    bool sawRx = false;
    for (const QJsonObject& o : std::as_const(sim.events))
        sawRx |= o.value(QStringLiteral("dir")).toString() == u"rx" &&
                 o.value(QStringLiteral("cmd")).toString() == u"D";
    QVERIFY(sawRx);

    sim.Send(QStringLiteral("quit"));
    QVERIFY(sim.Process().waitForFinished(5000));
    QCOMPARE(sim.Process().exitCode(), 0);
    // On "quit" the simulator exits with code 0 and removes the link it created.
    QVERIFY(!QFileInfo(link).isSymLink()); // the link goes with the simulator
}

// Without displays and announcements, the controller is the only device and sends no power-on
// message, so m_messages starts empty.
void TestDevsim::printsTickets() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus0"));
    const QString tickets = dir.filePath(QStringLiteral("tickets"));
    TDevsim sim({QStringLiteral("--link"), link, QStringLiteral("--tickets"), tickets,
                 QStringLiteral("--no-displays"), QStringLiteral("--no-announce")});
    QVERIFY(sim.Started());
    auto master = OpenMaster(link);
    auto controller = master->Devices.AddDevice(0, 1000);

    // A ticket image: a frame and a diagonal, set bit white as the renderer makes it.
    const int width = 576, height = 300, stride = 72;
    QByteArray bits(stride * height, char(0xFF));
    auto black = [&](int x, int y) {
        bits[y * stride + x / 8] =
            char(std::uint8_t(bits[y * stride + x / 8]) & ~(0x80 >> (x % 8)));
    };
    // Draws a left edge, a diagonal from x 100 to 399, and a 30-pixel dash at x 200–229 on every
    // 16th row, plus the bottom row below. Together these give the decoder varied run lengths.
    for (int y = 0; y < height; ++y) {
        black(y + 100, y);
        black(0, y);
        for (int x = 200; x < 230 && y % 16 == 0; ++x)
            black(x, y);
    }
    for (int x = 0; x < width; ++x)
        black(x, height - 1);
    QByteArray data;
    const int n = EncodeG3(TMhBitmap{width, height, stride,
                                     reinterpret_cast<const std::uint8_t*>(bits.constData()), true},
                           65535, data, mhOmitLastWhite | mhDleFraming, height);
    // The encoder's result must equal the bytes it appended.
    QCOMPARE(n, data.size());
    QVERIFY(data.size() > 600); // travels in several packets
    QByteArray header;
    // The P header is the encoded byte count and then the line count, each as a 16-bit big-endian
    // number; height 300 becomes 01 2C.
    header.append(char(n >> 8)).append(char(n)).append(char(height >> 8)).append(char(height));
    controller->AddPacket('P', header, false);
    controller->AddPacket('T', data, false);

    const QJsonObject ticket = sim.WaitEvent(QStringLiteral("ticket"));
    QVERIFY2(!ticket.contains(QStringLiteral("error")),
             qPrintable(ticket.value(QStringLiteral("error")).toString()));
    QCOMPARE(ticket.value(QStringLiteral("lines")).toInt(), height);
    const QImage image(ticket.value(QStringLiteral("file")).toString());
    QCOMPARE(image.size(), QSize(width, height));
    // Checks every pixel of the saved PNG: a pixel counts as black when its gray value is below
    // 128, and it must be black exactly where the source bit is 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool expectedBlack =
                !((std::uint8_t(bits[y * stride + x / 8]) >> (7 - x % 8)) & 1);
            if ((qGray(image.pixel(x, y)) < 128) != expectedBlack)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    // The end of the print step is reported; after the cut the printer reports again.
    QVERIFY(QTest::qWaitFor([&] { return m_messages.size() == 1; }, 5000));
    QCOMPARE(m_messages[0].command, 'E');
    controller->AddPacket('C', QByteArray::fromHex("0064"), false);
    QVERIFY(QTest::qWaitFor([&] { return m_messages.size() == 2; }, 5000));
    QCOMPARE(m_messages[1].command, 'E');

    // A broken job is reported, not printed as if sound.
    controller->AddPacket('P', QByteArray::fromHex("0004 0002"), false);
    controller->AddPacket('T', QByteArray::fromHex("ffff1003"), false);
    const QJsonObject broken =
        sim.WaitEvent(QStringLiteral("ticket"), int(sim.events.indexOf(ticket)) + 1);
    QVERIFY(broken.contains(QStringLiteral("error")));
}

void TestDevsim::refusesWithFault() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus0"));
    // No announcements, so the only message counted later is the one "fault none" causes.
    TDevsim sim({QStringLiteral("--link"), link, QStringLiteral("--no-announce")});
    QVERIFY(sim.Started());
    auto master = OpenMaster(link);
    auto controller = master->Devices.AddDevice(0, 1000);
    sim.Send(QStringLiteral("fault 13"));
    // A valid fault command is confirmed by an "ok" event.
    QVERIFY(!sim.WaitEvent(QStringLiteral("ok")).isEmpty());
    controller->AddPacket('P', QByteArray::fromHex("00021003"), false);
    controller->AddPacket('W', {}, false);
    QVERIFY(QTest::qWaitFor([&] { return m_replies.size() == 2; }, 5000));
    QCOMPARE(m_replies[0].first, 'N');
    QCOMPARE(m_replies[0].second, QByteArray(1, char(0x13))); // out of paper
    QCOMPARE(m_replies[1].first, 'A');                        // the poll is still answered
    sim.Send(QStringLiteral("fault none"));
    QVERIFY(QTest::qWaitFor([&] { return m_messages.size() == 1; }, 5000));
    QCOMPARE(m_messages[0].command, 'E'); // ready again
    // Code 9 is outside the accepted range (see faultCodeIsHexadecimal_data), so it yields an
    // "error" event.
    sim.Send(QStringLiteral("fault 9"));
    QVERIFY(!sim.WaitEvent(QStringLiteral("error")).isEmpty());
}

// Codes are read as hexadecimal: "13" means 0x13. These rows accept 0x10–0x14 and refuse 9, 0x15,
// 0x0f, a missing code and a non-hex digit.
void TestDevsim::faultCodeIsHexadecimal_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("fault"); // the refusal's byte; -1: the command is refused
    QTest::newRow("13") << QStringLiteral("fault 13") << 0x13;
    QTest::newRow("0x14") << QStringLiteral("fault 0x14") << 0x14;
    QTest::newRow("10") << QStringLiteral("fault 10") << 0x10;
    QTest::newRow("9") << QStringLiteral("fault 9") << -1;
    QTest::newRow("15") << QStringLiteral("fault 15") << -1;
    QTest::newRow("0x0f") << QStringLiteral("fault 0x0f") << -1;
    QTest::newRow("no code") << QStringLiteral("fault") << -1;
    QTest::newRow("not hex") << QStringLiteral("fault 1g") << -1;
}

void TestDevsim::faultCodeIsHexadecimal() {
    QFETCH(QString, command);
    QFETCH(int, fault);
    TSimCore core;
    // A refused fault command leaves the device without a fault, so the P request after it is
    // answered with 'A'.
    core.sim.Command(command, 0);
    QCOMPARE(core.Count(QStringLiteral("error")), fault < 0 ? 1 : 0);
    // Reply layout matches Request: byte 2 echoes the sequence, byte 3 is the answer command, byte
    // 4 the length and byte 5 the first data byte.
    core.sim.Feed(Request(0, 7, 'P', QByteArray::fromHex("00100001")), 10);
    QCOMPARE(core.sent.size(), 1);
    const QByteArray reply = core.sent[0];
    QCOMPARE(int(std::uint8_t(reply[2])), 7);
    if (fault < 0) {
        QCOMPARE(reply[3], 'A');
    } else {
        QCOMPARE(reply[3], 'N');
        QCOMPARE(int(reply[4]), 1); // one data byte: the fault
        QCOMPARE(int(std::uint8_t(reply[5])), fault);
    }
}

void TestDevsim::silentDeviceSendsNothing() {
    TSimCore core;
    // The key press sends its message at once, at time 0.
    core.sim.Command(QStringLiteral("press 1"), 0);
    QCOMPARE(core.sent.size(), 1); // the key message is in flight
    core.sim.Command(QStringLiteral("silent on"), 10);
    // While silent, the ticks up to 4000 send no resend of the unanswered key message. The
    // simulator instead reports "unanswered" once.
    for (qint64 now = 1000; now <= 4000; now += 1000)
        core.sim.Tick(now);
    QCOMPARE(core.sent.size(), 1); // no resend reaches the line
    QCOMPARE(core.Count(QStringLiteral("unanswered")), 1);
    // A silent device answers neither this poll nor the later press.
    core.sim.Feed(Request(0, 1, 'W'), 4100);
    core.sim.Command(QStringLiteral("press 2"), 4200);
    QCOMPARE(core.sent.size(), 1);
    core.sim.Command(QStringLiteral("silent off"), 4300);
    // Once silence is off, the next poll gets an 'A' answer, which is the only new frame.
    core.sim.Feed(Request(0, 2, 'W'), 4400);
    QCOMPARE(core.sent.size(), 2);
    QCOMPARE(core.sent[1][3], 'A');
}

void TestDevsim::everyRequestGetsOneReply() {
    // A request that repeats the one before, sequence and all, is served and answered again.
    TSimCore core;
    const QByteArray poll = Request(0, 5, 'W');
    const QByteArray digits = Request(1, 6, 'D', QByteArray(15, '\0'));
    core.sim.Feed(poll, 0);
    core.sim.Feed(poll, 100);
    // Two frames in one Feed call are both parsed and both answered.
    core.sim.Feed(digits + digits, 200);
    QCOMPARE(core.sent.size(), 4);
    // Each reply carries its request's sequence, so the repeated poll yields two replies with
    // sequence 5.
    const int sequences[] = {5, 5, 6, 6};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(core.sent[i][3], 'A');
        QCOMPARE(int(std::uint8_t(core.sent[i][2])), sequences[i]);
    }
}

void TestDevsim::rejectsBadOptions() {
    // Each bad option must make the simulator exit with code 2 and print something on standard
    // error.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--display"), QStringLiteral("0")},
          QStringList{QStringLiteral("--display"), QStringLiteral("3:9")},
          QStringList{QStringLiteral("--baud"), QStringLiteral("fast")}}) {
        QProcess p;
        p.start(qEnvironmentVariable("LOBRANA_BUILD_DIR") +
                    QStringLiteral("/tools/devsim/lobrana-devsim"),
                args);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(!p.readAllStandardError().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDevsim)
#include "tst_devsim.moc"
