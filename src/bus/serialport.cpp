/*
 * Maps speed indexes to bit rates, turns port names into device paths, lists the serial ports
 * present and builds the error texts shown for ports. TComThread opens its port exclusively on a
 * raw, non-blocking line and starts with no parity. Each setter changes one line field through the
 * line namespace and then Changed recomputes the character time from what the line now reports.
 * ReadBytes and WriteString wait with poll against deadlines taken from the Timeouts. The body is
 * the subclass's Execute, run on a high-priority QThread between StartBody and StopBody.
 */
#include "bus/serialport.h"

#include "bus/linuxline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lobrana::devices {

namespace {

// The position of each speed matches the TcmBaudrate value of the same name.
constexpr int kSpeeds[kBaudRateCount] = {110,   150,   300,   600,   1200,  2400,   4800,   9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

qint64 NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int BaudRateSpeed(TcmBaudrate rate) {
    const int i = static_cast<int>(rate);
    // An index outside the table gives kSpeeds[12], 57600 bits per second.
    return (i >= 0 && i < kBaudRateCount) ? kSpeeds[i] : kSpeeds[12];
}

QString BaudRateName(TcmBaudrate rate) {
    return QStringLiteral("br") + QString::number(BaudRateSpeed(rate));
}

TcmBaudrate BaudRateIndex(qint64 speed) {
    // The last entry is never tested, so any speed above 128000 ends in br256000. A speed maps to
    // the first entry at or above it: 9000 gives br9600, while 110 or less, including the -1 of a
    // failed GetSpeed, gives br110.
    for (int i = 0; i < kBaudRateCount - 1; ++i)
        if (speed <= kSpeeds[i])
            return static_cast<TcmBaudrate>(i);
    return TcmBaudrate::br256000;
}

QString NormalizePortName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(u'/'))
        return trimmed;
    // The size check makes sure something follows "COM". "COM3" gives /dev/ttyS2, while "COM0" or
    // "COMA" fails the number test and becomes /dev/COM0 or /dev/COMA.
    if (trimmed.size() > 3 &&
        trimmed.first(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int n = trimmed.mid(3).toInt(&ok);
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS") + QString::number(n - 1);
    }
    // A bare device name such as "ttyUSB0" becomes /dev/ttyUSB0.
    return QStringLiteral("/dev/") + trimmed;
}

void ListSerialPorts(QStringList& list, bool clear, const QString& devRoot,
                     const QString& sysRoot) {
    if (clear)
        list.clear();
    QSet<QString> covered; // canonical targets already listed under a stable name
    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    const QFileInfoList links =
        byId.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        // A broken link has no canonical path and is skipped; a working one is listed under the
        // link's own path, not its target.
        if (target.isEmpty())
            continue;
        list.append(link.absoluteFilePath());
        covered.insert(target);
    }
    const QDir dev(devRoot);
    const QStringList usb = dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                          QDir::System | QDir::Files, QDir::Name);
    for (const QString& entry : usb) {
        const QFileInfo info(dev.filePath(entry));
        // A USB port that a by-id link already reaches is not listed a second time under its
        // ttyUSB or ttyACM name.
        if (!covered.contains(info.canonicalFilePath()))
            list.append(info.absoluteFilePath());
    }
    // A ttyS node exists for every possible UART; only those the kernel found hardware for have a
    // type other than 0 (unknown).
    QStringList uarts = dev.entryList({QStringLiteral("ttyS*")}, QDir::System | QDir::Files);
    // Sorted by the number after "ttyS", so ttyS10 comes after ttyS2 and not after ttyS1 as a text
    // sort would place it.
    std::sort(uarts.begin(), uarts.end(), [](const QString& a, const QString& b) {
        return a.mid(4).toInt() < b.mid(4).toInt();
    });
    for (const QString& entry : uarts) {
        QFile type(sysRoot + QStringLiteral("/class/tty/") + entry + QStringLiteral("/type"));
        // A port with no readable sysfs type file is left out.
        if (!type.open(QIODevice::ReadOnly))
            continue;
        const QByteArray value = type.readAll().trimmed();
        if (!value.isEmpty() && value != "0")
            list.append(dev.filePath(entry));
    }
}

EComError::EComError(const QString& message, QString className, int systemError)
    : std::runtime_error(message.toStdString()), m_message(message),
      m_className(std::move(className)), m_systemError(systemError) {}

QString PortOpenErrorText(const QString& port, int systemError) {
    QString reason;
    // 0 stands for a failure that came without a system error number.
    switch (systemError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        reason = QStringLiteral("port neexistuje (je převodník zapojen?)");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("chybí oprávnění k portu (skupina dialout)");
        break;
    case EBUSY:
        reason = QStringLiteral("port používá jiný program");
        break;
    case 0:
        reason = QStringLiteral("neznámá chyba");
        break;
    default:
        reason = QStringLiteral("chyba systému č. %1").arg(systemError);
        break;
    }
    return QStringLiteral("Port %1 nelze otevřít: %2").arg(port, reason);
}

QString PortLostText() {
    return QStringLiteral("Port přestal pracovat (převodník odpojen?)");
}

int TComThread::OpenPort(const QString& name) {
    const QByteArray path = QFile::encodeName(NormalizePortName(name));
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // at once; O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // No sharing: a second opener of the device is refused by the driver.
    if (::ioctl(fd, TIOCEXCL) != 0 || !line::MakeRaw(fd)) {
        // errno is saved across ClosePort, whose ioctl and close may change it, because the caller
        // reads errno after the -1.
        const int e = errno;
        ClosePort(fd);
        errno = e;
        return -1;
    }
    return fd;
}

void TComThread::ClosePort(int fd) {
    // The exclusive mode belongs to the terminal, not to this descriptor: it would outlive the
    // close while another process (a pseudo-terminal's other side) keeps the device, and lock
    // out every later opener but root.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

TComThread::TComThread(const QString& portName, const QString& className, QObject* parent)
    : QThread(parent) {
    m_handle = OpenPort(portName);
    if (m_handle < 0) {
        // Read straight after OpenPort, which leaves errno as the failing call set it.
        const int error = errno;
        const QString text =
            className + u'-' + portName + u':' + QString::fromLocal8Bit(std::strerror(error));
        throw EComError(text, className, error);
    }
    // Speed, data bits and stop bits stay as the device had them; this call also computes the
    // first character time.
    SetParity(ParityNone);
}

TComThread::~TComThread() {
    // The body is stopped before the descriptor is closed so that it never reads or writes a
    // closed or reused descriptor. When a subclass has already called StopBody, the wait returns
    // at once.
    StopBody();
    if (m_handle >= 0)
        ClosePort(m_handle);
}

void TComThread::StartBody() {
    start(QThread::HighPriority);
}

void TComThread::RequestStop() {
    // Setting both lets the body check either Stopping() or QThread's interruption request.
    m_stop = true;
    requestInterruption();
}

void TComThread::StopBody() {
    RequestStop();
    wait();
}

void TComThread::run() {
    Execute();
}

TcmBaudrate TComThread::GetBaudRate() const {
    // A speed between table entries reads back as the band above it.
    return BaudRateIndex(line::GetSpeed(m_handle));
}

bool TComThread::SetBaudRate(TcmBaudrate rate) {
    return Changed(line::SetSpeed(m_handle, BaudRateSpeed(rate)));
}

bool TComThread::SetByteSize(unsigned index) {
    // Four data bits have no line setting here; the request is refused and nothing changes.
    return index <= ByteSize8 && Changed(line::SetDataBits(m_handle, static_cast<int>(index) + 4));
}

bool TComThread::SetParity(unsigned index) {
    return index <= ParitySpace && Changed(line::SetParity(m_handle, static_cast<int>(index)));
}

bool TComThread::SetStopBits(unsigned index) {
    return index <= StopBitsTwo && Changed(line::SetStopBits(m_handle, static_cast<int>(index)));
}

// Runs even when the setter failed, so the character time always follows the line as it now is;
// when any getter fails, the previous value stays.
bool TComThread::Changed(bool ok) {
    const int speed = line::GetSpeed(m_handle);
    const int data = line::GetDataBits(m_handle);
    const int parity = line::GetParity(m_handle);
    const int stop = line::GetStopBits(m_handle);
    if (speed > 0 && data > 0 && parity >= 0 && stop >= 0) {
        // One start bit, the data bits, one parity bit if any, and one or two stop bits (1.5
        // counts as two). For example, 8N1 is 1+8+0+1 = 10 bits, and at 9600 the division rounds
        // up: (10,000,000+9,599)/9,600 = 1042 µs.
        const int bits = 1 + data + (parity ? 1 : 0) + (stop ? 2 : 1);
        m_characterMicros = int((qint64(bits) * 1'000'000 + speed - 1) / speed);
    }
    return ok;
}

int TComThread::ReadBytes(char* buffer, int count) {
    if (count <= 0)
        return 0;
    // The read as a whole ends by this deadline: with the default Timeouts it is 5 ms plus 0 ms
    // per byte.
    const qint64 deadline =
        NowMs() + m_timeouts.readTotalConstant + qint64(m_timeouts.readTotalPerByte) * count;
    int got = 0;
    for (;;) {
        qint64 wait = deadline - NowMs();
        // Once a byte has come in, a silence of readInterval (5 ms by default) ends the read early
        // with what it holds.
        if (got > 0 && m_timeouts.readInterval > 0)
            wait = std::min<qint64>(wait, m_timeouts.readInterval);
        if (wait < 0)
            wait = 0;
        pollfd p{m_handle, POLLIN, 0};
        // After the deadline, the wait is 0, so poll only checks whether bytes are already there.
        const int r = ::poll(&p, 1, static_cast<int>(wait));
        if (r < 0) {
            // An interrupted poll is retried, and the remaining wait is recomputed from the
            // deadline.
            if (errno == EINTR)
                continue;
            return got > 0 ? got : -1;
        }
        // The time ran out: the bytes read so far are returned, possibly 0.
        if (r == 0)
            return got;
        if (p.revents & POLLIN) {
            // Only the room left is asked for, so a buffer of `count` bytes is never overrun.
            const ssize_t n = ::read(m_handle, buffer + got, size_t(count - got));
            if (n > 0) {
                got += int(n);
                if (got >= count)
                    return got;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // An error, or an end of file on a line that announced data: the line is gone.
            return got > 0 ? got : -1;
        }
        // A hang-up or error without data to read ends the read the same way as a failed read.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return got > 0 ? got : -1;
    }
}

bool TComThread::WriteString(const QByteArray& data) {
    // With the defaults, 100 bytes must be written within 50 + 100 = 150 ms.
    const qint64 deadline = NowMs() + m_timeouts.writeTotalConstant +
                            qint64(m_timeouts.writeTotalPerByte) * data.size();
    qsizetype done = 0;
    while (done < data.size()) {
        // A partial write only advances `done`, and the rest is written again at once.
        const ssize_t n = ::write(m_handle, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // Only a full output buffer (EAGAIN), an interruption or a zero-byte write leads to
        // waiting; any other error fails the write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const qint64 wait = deadline - NowMs();
        if (wait <= 0)
            return false;
        pollfd p{m_handle, POLLOUT, 0};
        // When poll times out, the loop writes again; if that still finds no room, the deadline
        // test then fails the write.
        const int r = ::poll(&p, 1, static_cast<int>(wait));
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return false;
    }
    return true;
}

} // namespace lobrana::devices
