// Kamera with the test pattern at 640 x 480: time from the capture command on the bus to the
// capture notice (median and p99 over 50), and the resident memory of an idle Kamera with its
// preview running.

#include "link/messagebus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// First word of the most recent bus message. The Received handler writes it and WaitFor polls it.
quint32 Last = 0;

// Runs the event loop in slices of at most 5 ms until Last equals first or ms milliseconds pass.
// Only the latest message counts: if a later message overwrites the awaited one before the check,
// it is missed.
bool WaitFor(quint32 first, int ms) {
    QDeadlineTimer deadline(ms);
    while (Last != first && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return Last == first;
}

// Reads the VmRSS line of /proc/<pid>/status; mid(6) skips the "VmRSS:" label and the first field
// is the size in kB. Returns -1 when the file cannot be opened or has no such line.
long ResidentKb(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString run = dir.filePath(u"run"_s);
    QDir().mkpath(run);
    // Owner-only access on the folder that XDG_RUNTIME_DIR then points to.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
    const QString folder = dir.filePath(u"Fotky"_s);
    QDir().mkpath(folder);
    // A shown window, so the preview is drawn as a user would see it.
    QFile ini(folder + u"/kamera.ini"_s);
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[FORMULAR]\nState=0\n");
    ini.close();

    TMessageBus bus;
    if (!bus.Register()) {
        std::puts("kamera: no message bus");
        return 1;
    }
    QObject::connect(&bus, &TMessageBus::Received, [](quint32 first, quint32) { Last = first; });

    QProcess kamera;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    kamera.setProcessEnvironment(env);
    kamera.start(QCoreApplication::applicationDirPath() + u"/../src/kamera/kamera"_s,
                 {u"--folder"_s, folder, u"--source"_s, u"test"_s});
    const quint32 ping = ProgramMessage::Request(ProgramMessage::Ping);
    bool running = false;
    // Up to 200 tries. Each try waits up to 2 s for the answer, and a failed try sleeps 50 ms. A
    // broadcast that reaches no one fails at once, without waiting.
    for (int i = 0; i < 200 && !running; ++i) {
        running = bus.Broadcast(ping) > 0 && WaitFor(ProgramMessage::Answer(ping), 2000);
        if (!running)
            QThread::msleep(50);
    }
    if (!running) {
        std::puts("kamera: did not start");
        return 1;
    }

    QList<double> ms;
    for (quint32 photo = 1; photo <= 50; ++photo) {
        QElapsedTimer t;
        t.start();
        // The photo number travels as the request's second word. The awaited answer is built from
        // the same Capture request and number, so a notice for an earlier photo does not end the
        // wait.
        bus.SendRequest(ProgramMessage::Capture, photo);
        if (!WaitFor(
                ProgramMessage::Answer(ProgramMessage::Request(ProgramMessage::Capture, photo)),
                5000)) {
            std::printf("kamera: no notice for photo %u\n", photo);
            return 1;
        }
        ms.append(t.nsecsElapsed() / 1e6);
    }
    // With 50 sorted samples, the median is index 25 and p99 is index 49 (50 * 99 / 100), the
    // slowest capture.
    std::sort(ms.begin(), ms.end());
    std::printf("kamera capture command to notice, 640 x 480 test pattern, 50 captures: median "
                "%.1f ms, p99 %.1f ms (goal < 100 ms)\n",
                ms[ms.size() / 2], ms[(ms.size() * 99) / 100]);

    // Keeps processing events for 3 s, so the preview runs idle before memory is sampled.
    QDeadlineTimer idle(3000);
    while (!idle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // ResidentKb gives kB, so dividing by 1024 gives MB.
    std::printf("kamera idle with the preview running: resident memory %.1f MB\n",
                ResidentKb(kamera.processId()) / 1024.0);

    // Asks Kamera over the bus to close, then waits up to 10 s for the process to end.
    bus.SendRequest(ProgramMessage::CloseCapture, 0);
    kamera.waitForFinished(10000);
    return 0;
}
