/*
 * Connects the bus simulator to a raw pseudo-terminal and drives it from a single poll loop. The
 * constructor opens the terminal pair and a self-pipe. Run timestamps each chunk read from the
 * master side, hands it to TBusSimulator::Feed once it is "fully received" at the paced line
 * speed, queues the simulator's outgoing frames with due times, and writes them when they fall
 * due. Commands arrive as lines on a file descriptor or through Post. Post and Stop may be called
 * from another thread or from a signal handler; they write to the pipe to wake ppoll. The
 * destructor stops and joins the loop, then removes the link.
 */
#include "simrunner.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace lobrana::devsim {

namespace {

// Uses the monotonic clock, so pacing and retry times are not affected by changes to the wall
// clock.
double SteadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// With the master non-blocking, a full pseudo-terminal makes write return early instead of
// stalling the loop.
void SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

// m_epoch makes NowMs start near zero, so the millisecond times given to the simulator as qint64
// stay small.
TSimRunner::TSimRunner(TSimConfig config, TBusSimulator::ReportFn report)
    : m_config(std::move(config)), m_report(std::move(report)), m_epoch(SteadyMs()) {
    char name[256] = {};
    termios raw{};
    // In raw mode the line discipline passes binary frames through unchanged, with no newline or
    // control-character handling.
    cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    // The device side stays open here too, so the line lives while the program under test
    // reopens it.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(m_master);
    // A non-blocking pipe means Wake never blocks when the pipe is full, and the drain loop in Run
    // stops once the pipe is empty.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    m_devicePath = QString::fromLocal8Bit(name);
}

// The link is removed only if it is still a symlink, so a file that has since replaced it is left
// alone.
TSimRunner::~TSimRunner() {
    Stop();
    Join();
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// An existing symlink at path is replaced, while any other existing file is refused. error is
// filled only when it is non-null.
bool TSimRunner::MakeLink(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.exists()) {
        if (error)
            *error = path + QStringLiteral(" exists and is not a link");
        return false;
    }
    if (::symlink(QFile::encodeName(m_devicePath).constData(),
                  QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_link = path;
    return true;
}

double TSimRunner::NowMs() const {
    return SteadyMs() - m_epoch;
}

// Ten bit times per byte. At 57600 baud that is about 0.174 ms per byte, so a 20-byte frame takes
// about 3.5 ms; with pacing off it is 0.
double TSimRunner::ByteTimeMs() const {
    // Start bit, eight data bits, stop bit.
    return m_config.pace && m_config.baud > 0 ? 10000.0 / m_config.baud : 0.0;
}

// The result of write is ignored: if the pipe is full, a wake is already pending.
void TSimRunner::Wake() {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
}

// Run swaps out the whole queue under the same mutex and executes the lines outside the lock.
void TSimRunner::Post(const QString& line) {
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(line);
    }
    Wake();
}

void TSimRunner::Stop() {
    m_stop = true;
    if (m_wake[1] >= 0)
        Wake();
}

// Runs the loop on its own thread with no command descriptor argument, so it is driven through
// Post.
void TSimRunner::Start() {
    m_thread = std::thread([this] { Run(); });
}

void TSimRunner::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

int TSimRunner::Run(int commandFd) {
    std::deque<Timed> incoming; // bytes on their way from the master, due when fully received
    std::deque<Timed> outgoing; // frames on their way to the master
    QByteArray writing;         // due bytes the pseudo-terminal has not taken yet
    // The time at which each direction of the line is next free. These only advance when pacing is
    // on.
    double rxFree = 0;
    double txFree = 0;
    const double byteMs = ByteTimeMs();

    // A frame starts no earlier than now plus its delay, the end of the frame before it on the
    // line, or the due time of the last queued frame, so frames keep their order. Example: byteMs
    // 0.174, now 100, no delay, line free: a 10-byte frame is due at about 101.74.
    TBusSimulator sim(
        m_config,
        [&](const QByteArray& frame, int delayMs) {
            const double now = NowMs();
            double start = std::max(now + delayMs, txFree);
            if (!outgoing.empty())
                start = std::max(start, outgoing.back().due);
            const double due = start + byteMs * double(frame.size());
            if (byteMs > 0)
                txFree = due;
            outgoing.push_back(Timed{due, frame});
        },
        m_report);

    if (m_config.announceAtStart)
        sim.AnnounceAll(qint64(NowMs()));
    QByteArray commandBuffer;
    bool commandsOpen = commandFd >= 0;
    while (!m_stop) {
        double now = NowMs();
        // Deliver what is due.
        while (!incoming.empty() && incoming.front().due <= now) {
            sim.Feed(incoming.front().bytes, qint64(now));
            incoming.pop_front();
        }
        while (!outgoing.empty() && outgoing.front().due <= now) {
            writing.append(outgoing.front().bytes);
            outgoing.pop_front();
        }
        // Writes until the pseudo-terminal refuses. The rest stays in writing and is retried
        // within 5 ms.
        while (!writing.isEmpty()) {
            const ssize_t n = ::write(m_master, writing.constData(), size_t(writing.size()));
            if (n <= 0)
                break;
            writing.remove(0, n);
        }
        // Commands.
        std::deque<QString> posted;
        {
            std::lock_guard lock(m_postMutex);
            posted.swap(m_posted);
        }
        // A "quit" makes Command return false. The remaining lines of this pass still run, and
        // Tick runs once more before the loop breaks.
        for (const QString& line : posted)
            if (!sim.Command(line, qint64(now)))
                m_stop = true;
        // Only complete lines are executed; a partial line waits in the buffer for more input.
        for (qsizetype nl; (nl = commandBuffer.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(commandBuffer.first(nl));
            commandBuffer.remove(0, nl + 1);
            if (!sim.Command(line, qint64(now)))
                m_stop = true;
        }
        // Tick resends or gives up on the device message in flight and returns the time it next
        // needs attention, or -1.
        const qint64 nextTick = sim.Tick(qint64(now));
        if (m_stop)
            break;

        // Sleep until the next thing to do.
        double wakeAt = 1e300;
        if (!incoming.empty())
            wakeAt = std::min(wakeAt, incoming.front().due);
        if (!outgoing.empty())
            wakeAt = std::min(wakeAt, outgoing.front().due);
        if (nextTick >= 0)
            wakeAt = std::min(wakeAt, double(nextTick));
        // POLLOUT is not polled, so unwritten bytes are retried on a short timer instead.
        if (!writing.isEmpty())
            wakeAt = std::min(wakeAt, now + 5);
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wakeAt < 1e299) {
            // Measured against a fresh NowMs because the work above took time. Example: 1234.5 ms
            // gives tv_sec 1 and tv_nsec 234500000.
            const double wait = std::max(0.0, wakeAt - NowMs());
            timeout.tv_sec = time_t(wait / 1000);
            timeout.tv_nsec = long(std::fmod(wait, 1000.0) * 1e6);
            timeoutPtr = &timeout;
        }
        // Once the command descriptor reaches end of file it is left out, so its permanent hang-up
        // state cannot keep waking ppoll.
        pollfd fds[3] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {commandFd, POLLIN, 0}};
        const int count = commandsOpen ? 3 : 2;
        // EINTR from a signal is not an error: the loop goes round again and checks m_stop.
        if (::ppoll(fds, nfds_t(count), timeoutPtr, nullptr) < 0 && errno != EINTR)
            break;
        // The pipe is drained completely so the next ppoll does not return at once for a wake that
        // has already been handled.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                now = NowMs();
                // A chunk becomes due after all of its bytes have crossed the line, starting once
                // the previous chunk is done. Example: 10 bytes at 0.174 ms each on an idle line
                // are due about 1.74 ms after they are read.
                const double due = std::max(now, rxFree) + byteMs * double(n);
                if (byteMs > 0)
                    rxFree = due;
                incoming.push_back(Timed{due, QByteArray(buffer, n)});
            }
        }
        // POLLHUP is checked too, so that end of file on a pipe is seen even without POLLIN.
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP))) {
            char buffer[4096];
            const ssize_t n = ::read(commandFd, buffer, sizeof buffer);
            if (n > 0) {
                commandBuffer.append(buffer, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of the commands: the last line counts even without its newline.
                if (!commandBuffer.isEmpty())
                    commandBuffer.append('\n');
                commandsOpen = false;
            }
        }
    }
    return 0;
}

} // namespace lobrana::devsim
