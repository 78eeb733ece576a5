// The serial layer: names, speed bands, opening, line settings and bounded reads on a
// pseudo-terminal pair.
#include "bus/linuxline.h"
#include "bus/serialport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace lobrana::devices;

namespace {

// A port thread whose body does nothing; the test calls the read and write operations itself.
class TPlainPort : public TComThread {
public:
    // Opening happens in the TComThread constructor: a name that cannot be opened throws
    // EComError, whose ClassName is the second argument here, as openFailureText checks.
    explicit TPlainPort(const QString& name) : TComThread(name, QStringLiteral("TPlainPort")) {}
    using TComThread::ReadBytes;
    using TComThread::WriteString;

protected:
    void Execute() override {}
};

// A pseudo-terminal pair: the port opens the slave through path, while the test reads and writes
// the device side through master; path stays empty when openpty fails, which everySpeedSticks
// checks before opening.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        termios raw{};
        // The slave is set up raw from the start, so no echo or character translation comes
        // between what the port writes and what master reads.
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    // Each end is closed only while its descriptor is not -1, so a test that closed one early does
    // not close it twice.
    ~Pty() {
        CloseMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // Setting master to -1 keeps the destructor from closing it again; vanishedPortFails closes it
    // early to make the line disappear under an open port.
    void CloseMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each _data slot first and then the slot of the same name once per row it added.
    void baudRateIndex_data();
    void baudRateIndex();
    void baudRateNames();
    void normalizePortName_data();
    void normalizePortName();
    void listsPorts();
    void openFailureText();
    void everySpeedSticks();
    void settersChangeOnlyTheirField();
    void readIsBounded();
    void writeAndRead();
    void vanishedPortFails();
    void closingGivesUpTheExclusiveUse();
};

void TestSerialPort::baudRateIndex_data() {
    QTest::addColumn<qint64>("speed");
    QTest::addColumn<int>("index");
    // A speed maps to the first band whose speed is at least that value: 110 gives 0, 111 and 150
    // give 1, 151 gives 2; anything above the top band, such as 1000000, stays at 15, and 0 or
    // negatives give 0.
    const QList<std::pair<qint64, int>> cases = {
        {0, 0},       {110, 0},      {111, 1},     {150, 1},     {151, 2},     {9600, 7},
        {9601, 8},    {14400, 8},    {19200, 9},   {20000, 10},  {38401, 11},  {56000, 11},
        {56001, 12},  {57600, 12},   {115200, 13}, {115201, 14}, {128000, 14}, {128001, 15},
        {256000, 15}, {1000000, 15}, {-5, 0}};
    // Each row is named by its speed, so a failure names the speed that mapped wrongly.
    for (const auto& [speed, index] : cases)
        QTest::addRow("%lld", speed) << speed << index;
}

void TestSerialPort::baudRateIndex() {
    QFETCH(qint64, speed);
    QFETCH(int, index);
    QCOMPARE(int(BaudRateIndex(speed)), index);
}

void TestSerialPort::baudRateNames() {
    QCOMPARE(BaudRateName(TcmBaudrate::br57600), QStringLiteral("br57600"));
    QCOMPARE(BaudRateName(TcmBaudrate::br110), QStringLiteral("br110"));
    QCOMPARE(BaudRateSpeed(TcmBaudrate::br256000), 256000);
    // Every band's own speed maps back to its index, so the speeds rise strictly from index 0 to
    // kBaudRateCount - 1.
    for (int i = 0; i < kBaudRateCount; ++i)
        QCOMPARE(int(BaudRateIndex(BaudRateSpeed(TcmBaudrate(i)))), i);
}

void TestSerialPort::normalizePortName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // COMn is trimmed and matched in any case, then becomes /dev/ttyS with n - 1; absolute paths
    // are kept as given and a bare name gets /dev/ in front.
    QTest::newRow("COM3") << QStringLiteral("COM3") << QStringLiteral("/dev/ttyS2");
    QTest::newRow("blanks") << QStringLiteral("  COM1 ") << QStringLiteral("/dev/ttyS0");
    QTest::newRow("above 9") << QStringLiteral("COM12") << QStringLiteral("/dev/ttyS11");
    QTest::newRow("lower case") << QStringLiteral("com2") << QStringLiteral("/dev/ttyS1");
    QTest::newRow("path") << QStringLiteral(" /dev/ttyUSB0 ") << QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("by-id") << QStringLiteral("/dev/serial/by-id/usb-FTDI_A-if00-port0")
                           << QStringLiteral("/dev/serial/by-id/usb-FTDI_A-if00-port0");
    QTest::newRow("bare name") << QStringLiteral("ttyACM1") << QStringLiteral("/dev/ttyACM1");
    // COM0 has no ttyS number below it, so it is handled like a bare name.
    QTest::newRow("COM0") << QStringLiteral("COM0") << QStringLiteral("/dev/COM0");
}

void TestSerialPort::normalizePortName() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(NormalizePortName(name), path);
}

// Fake dev and sys trees in a temporary directory let the listing be checked without real
// hardware.
void TestSerialPort::listsPorts() {
    QTemporaryDir root;
    QDir dev(root.filePath(QStringLiteral("dev")));
    QDir().mkpath(dev.filePath(QStringLiteral("serial/by-id")));
    auto touch = [](const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    for (const char* n : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "ttyS10"})
        touch(dev.filePath(QString::fromLatin1(n)));
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("ttyUSB0")),
                        dev.filePath(QStringLiteral("serial/by-id/usb-FTDI_X-port0"))));
    // This link points at nothing and must not be listed.
    QVERIFY(QFile::link(dev.filePath(QStringLiteral("missing")),
                        dev.filePath(QStringLiteral("serial/by-id/dangling"))));
    const QString sys = root.filePath(QStringLiteral("sys"));
    // ttyS ports carry a type file; ttyS1 has type 0 and is left out of the list.
    for (const auto& [n, type] : {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS10", "4"}}) {
        QDir().mkpath(sys + QStringLiteral("/class/tty/") + QString::fromLatin1(n));
        QFile f(sys + QStringLiteral("/class/tty/") + QString::fromLatin1(n) +
                QStringLiteral("/type"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(type);
        f.write("\n");
    }
    // The earlier entry must be replaced when the second argument is true.
    QStringList list{QStringLiteral("old")};
    ListSerialPorts(list, true, dev.path(), sys);
    // The by-id link comes first; ttyUSB0 is not listed again under its own name because the link
    // already reaches it.
    QCOMPARE(list,
             QStringList(
                 {dev.filePath(QStringLiteral("serial/by-id/usb-FTDI_X-port0")),
                  dev.filePath(QStringLiteral("ttyACM0")), dev.filePath(QStringLiteral("ttyUSB1")),
                  dev.filePath(QStringLiteral("ttyS0")), dev.filePath(QStringLiteral("ttyS10"))}));
    QStringList kept{QStringLiteral("old")};
    // With false and a directory that holds no ports, the list keeps what it had.
    ListSerialPorts(kept, false, root.filePath(QStringLiteral("none")), sys);
    QCOMPARE(kept, QStringList{QStringLiteral("old")});
}

void TestSerialPort::openFailureText() {
    try {
        // The name keeps its blanks in the message even though the path itself is trimmed before
        // opening.
        TPlainPort port(QStringLiteral(" /nonexistent/port "));
        QFAIL("opened a port that does not exist");
    } catch (const EComError& e) {
        QCOMPARE(e.ClassName(), QStringLiteral("TPlainPort"));
        QVERIFY2(e.Message().startsWith(QStringLiteral("TPlainPort- /nonexistent/port :")),
                 qPrintable(e.Message()));
        // Something must follow the colon, so the message gives a reason and not just the port
        // name.
        QVERIFY(e.Message().size() > QStringLiteral("TPlainPort- /nonexistent/port :").size());
    }
    // Something that is not a serial line is refused too.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY_THROWS_EXCEPTION(EComError, TPlainPort{file});
}

void TestSerialPort::everySpeedSticks() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    TPlainPort port(pty.path);
    for (int i = 0; i < kBaudRateCount; ++i) {
        // The failure message names the band that was refused.
        QVERIFY2(port.SetBaudRate(TcmBaudrate(i)), qPrintable(BaudRateName(TcmBaudrate(i))));
        QCOMPARE(int(port.GetBaudRate()), i);
        // The speed is read back from the terminal itself, not only from the port's stored band.
        QCOMPARE(line::GetSpeed(port.Handle()), BaudRateSpeed(TcmBaudrate(i)));
    }
}

void TestSerialPort::settersChangeOnlyTheirField() {
    // A pseudo-terminal always keeps 8 data bits without parity, so those two fields are
    // checked here only for leaving the others alone.
    Pty pty;
    TPlainPort port(pty.path);
    const int fd = port.Handle();
    QVERIFY(port.SetBaudRate(TcmBaudrate::br19200));
    QVERIFY(port.SetStopBits(2));
    QVERIFY(port.SetParity(2));
    // Byte-size index 3 asks for 7 data bits, which the pseudo-terminal ignores.
    QVERIFY(port.SetByteSize(3));
    QCOMPARE(line::GetSpeed(fd), 19200);
    QCOMPARE(line::GetStopBits(fd), 2);
    // Changing the speed must keep the 2 stop bits set before.
    QVERIFY(port.SetBaudRate(TcmBaudrate::br128000));
    QCOMPARE(line::GetStopBits(fd), 2);
    // The stop-bit indices 0 and 2 both read back unchanged; 3 is out of range.
    QVERIFY(port.SetStopBits(0));
    QCOMPARE(line::GetSpeed(fd), 128000);
    QCOMPARE(line::GetStopBits(fd), 0);
    QVERIFY(port.SetParity(0));
    // Byte-size index 4 gives 8 data bits, the value the terminal keeps.
    QVERIFY(port.SetByteSize(4));
    QCOMPARE(line::GetSpeed(fd), 128000);
    QCOMPARE(line::GetDataBits(fd), 8);
    QCOMPARE(line::GetParity(fd), 0);
    // Unsupported or out-of-range indices are refused and change nothing.
    QVERIFY(!port.SetByteSize(0)); // 4 data bits
    QVERIFY(!port.SetParity(5));
    QVERIFY(!port.SetStopBits(3));
    QCOMPARE(line::GetSpeed(fd), 128000);
    QCOMPARE(line::GetStopBits(fd), 0);
}

void TestSerialPort::readIsBounded() {
    Pty pty;
    TPlainPort port(pty.path);
    char buffer[16];
    QElapsedTimer timer;
    timer.start();
    // With nothing waiting, the read returns 0 after a short wait instead of blocking.
    QCOMPARE(port.ReadBytes(buffer, 7), 0);
    QVERIFY(timer.elapsed() < 1000); // about 5 ms; generous for a loaded machine
    // A zero-length request returns 0 at once.
    QCOMPARE(port.ReadBytes(buffer, 0), 0);
}

void TestSerialPort::writeAndRead() {
    Pty pty;
    TPlainPort port(pty.path);
    const QByteArray frame = QByteArray::fromHex("2a 03 10 57 00 95 3f 0d 0a 11 13");
    QVERIFY(port.WriteString(frame));
    QByteArray seen(64, '\0');
    int got = 0;
    // The bytes may reach master in pieces, so up to 100 reads with 5 ms pauses collect them.
    for (int i = 0; i < 100 && got < frame.size(); ++i) {
        const ssize_t n = ::read(pty.master, seen.data() + got, size_t(seen.size() - got));
        if (n > 0)
            got += int(n);
        else
            QTest::qWait(5);
    }
    QCOMPARE(seen.left(got), frame); // binary bytes pass untouched
    // Eleven bytes are now waiting for the port to read.
    QCOMPARE(::write(pty.master, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
    char buffer[16] = {};
    int read = 0;
    // Partial reads add up until 5 bytes are in; the requested length shrinks each time, so no
    // read can go past 5.
    for (int i = 0; i < 100 && read < 5; ++i)
        read += port.ReadBytes(buffer + read, 5 - read);
    QCOMPARE(QByteArray(buffer, read), frame.left(5)); // never more than asked
}

void TestSerialPort::vanishedPortFails() {
    Pty pty;
    TPlainPort port(pty.path);
    ::close(pty.slave); // only the port keeps the device side open
    pty.slave = -1;
    pty.CloseMaster(); // the adapter is pulled out
    char buffer[8];
    QElapsedTimer timer;
    timer.start();
    // Both reads fail with -1, so the failure persists after it is first reported.
    QCOMPARE(port.ReadBytes(buffer, 7), -1);
    QCOMPARE(port.ReadBytes(buffer, 7), -1);
    QVERIFY(!port.WriteString(QByteArray("x")));
}

void TestSerialPort::closingGivesUpTheExclusiveUse() {
    // The other side keeps the terminal open, as the device simulator does; the exclusive
    // mode must not outlive the port, or nobody but root could open the terminal again.
    Pty pty;
    int exclusive = -1;
    {
        TPlainPort port(pty.path);
        // The test's own slave descriptor stays open across both ports and reports whether
        // exclusive mode is set.
        QCOMPARE(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
        QCOMPARE(exclusive, 1);
    }
    QCOMPARE(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    // A second port can open the terminal because exclusive mode was cleared when the first one
    // was destroyed.
    TPlainPort again(pty.path);
    QCOMPARE(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
