// From the key message on the serial line to the photo file complete, against a camera that
// answers at once; and the path of the new candidate (key to its record in the queue's data
// file) with and without a camera, side by side. Drives `lobrana --headless` with its print box
// on lobrana-devsim.

#include "cameras/testcamera.h"

#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The number of timed presses in each run; one untimed press before them checks that the box
// works.
constexpr int Presses = 50;

// Polls `pred` until it holds or more than `ms` ms have passed, handling events for up to 1 ms and
// sleeping 200 µs between checks, so signals such as the simulator's output still arrive;
// `WaitFor([]{ return false; }, n)` is therefore a pause of about n ms that keeps events flowing.
bool WaitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Nearest rank on a sorted copy, index p·(n−1) rounded: for 50 values, p = 0.5 gives index 25 and
// p = 0.99 gives 49.01, so index 49, the largest; an empty list, as the photo times of a run
// without a camera, gives 0.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Both lists get one entry per timed press; Photo stays empty in a run without a camera.
struct TFigures {
    std::vector<double> Photo;  // ms, key to photo file
    std::vector<double> Ticket; // ms, key to the candidate stored
};

// One run of 50 presses; camera none: no camera is configured.
bool Run(TTestCamera* camera, TFigures& out) {
    // Each run works in its own temporary folder, with the home, configuration and runtime paths
    // pointing into it, so the two runs share no settings or data files.
    QTemporaryDir dir;
    qputenv("LOBRANA_HOME", (dir.path() + u"/home"_s).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    TConfigStore::CloseHives();
    const QString link = dir.path() + u"/ttyUSB0"_s;
    QProcess devsim;
    bool configured = false;
    // `configured` turns true on the first JSON line from the simulator whose event is "setup" and
    // stays true for the rest of the run.
    QObject::connect(&devsim, &QProcess::readyReadStandardOutput, [&] {
        while (devsim.canReadLine()) {
            const QString event =
                QJsonDocument::fromJson(devsim.readLine()).object().value(u"event"_s).toString();
            configured = configured || event == u"setup"_s;
        }
    });
    // The settings below name the link, so the run waits up to 5 s for the simulator to create it
    // before writing them.
    devsim.start(QStringLiteral(LOBRANA_DEVSIM), {u"--link"_s, link, u"--announce"_s});
    if (!devsim.waitForStarted() || !WaitFor([&] { return QFile::exists(link); }, 5000))
        return false;
    {
        // Writes a stand-alone computer with print box 001 on the simulator's link, and camera 001
        // only when a camera is given; the registry is closed at the end of this block, before the
        // hives are closed and the server is started.
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, TConnectNode::StandAlone);
        reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001"_s, true);
        reg.WriteString(u"ComDevice"_s, link);
        if (camera) {
            reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true);
            reg.WriteString(u"IPAddress"_s, camera->Address());
        }
    }
    TConfigStore::CloseHives();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(LOBRANA_EXE), {u"--headless"_s});
    const QDir photos(ProgramFolder() + u"/Fotky"_s);
    // The queues' data files grow by a record with every candidate.
    auto stored = [] {
        qint64 size = 0;
        const QFileInfoList files =
            QDir(ProgramFolder()).entryInfoList({u"Queue number *.data"_s}, QDir::Files);
        for (const QFileInfo& f : files)
            size += f.size();
        return size;
    };
    // The first candidate shows that the box is configured and its button works.
    if (!WaitFor([&] { return configured; }, 30000)) {
        std::fprintf(stderr, "bench_cameras: the print box was not configured\n");
        return false;
    }
    // This press is not timed: a growing data file shows that the candidate path works before
    // measuring starts.
    devsim.write("press 0\n");
    const qint64 empty = stored();
    if (!WaitFor([&] { return stored() > empty; }, 30000)) {
        std::fprintf(stderr, "bench_cameras: no candidate was issued\n");
        return false;
    }
    // A 1.5 s pause lets the first press finish before the timed ones begin.
    WaitFor([&] { return false; }, 1500);
    for (int i = 0; i < Presses; ++i) {
        const qsizetype before = photos.entryList({u"*.jpg"_s}, QDir::Files).size();
        const qint64 storedBefore = stored();
        QElapsedTimer t;
        t.start();
        devsim.write("press 0\n");
        double ticket = -1, photo = -1;
        // Each time is taken the first time its condition is seen, so a poll can add up to about
        // 1.2 ms; without a camera only the stored candidate is awaited.
        WaitFor(
            [&] {
                if (ticket < 0 && stored() > storedBefore)
                    ticket = double(t.nsecsElapsed()) / 1e6;
                if (camera && photo < 0 &&
                    photos.entryList({u"*.jpg"_s}, QDir::Files).size() > before)
                    photo = double(t.nsecsElapsed()) / 1e6;
                return ticket >= 0 && (!camera || photo >= 0);
            },
            10000);
        // A missing candidate is reported first; otherwise it is the photo that is missing.
        if (ticket < 0 || (camera && photo < 0)) {
            std::fprintf(stderr, "bench_cameras: press %d got no %s\n", i,
                         ticket < 0 ? "candidate" : "photo");
            return false;
        }
        out.Ticket.push_back(ticket);
        if (camera)
            out.Photo.push_back(photo);
        WaitFor([&] { return false; }, 100);
    }
    ::kill(pid_t(server.processId()), SIGTERM);
    // The server gets up to 15 s to end after SIGTERM, and the simulator is then killed.
    server.waitForFinished(15000);
    devsim.kill();
    devsim.waitForFinished(5000);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TTestCamera camera;
    TFigures with, without;
    // The camera run goes first; if either run fails, the program exits with 1 and prints no
    // figures.
    if (!Run(&camera, with) || !Run(nullptr, without))
        return 1;
    std::printf("key \"K\" to photo file complete, %d presses: median %.1f ms, p99 %.1f ms\n",
                Presses, Percentile(with.Photo, 0.5), Percentile(with.Photo, 0.99));
    std::printf("key to the candidate stored, %d presses: with a camera median %.1f ms, p99 "
                "%.1f ms; without median %.1f ms, p99 %.1f ms\n",
                Presses, Percentile(with.Ticket, 0.5), Percentile(with.Ticket, 0.99),
                Percentile(without.Ticket, 0.5), Percentile(without.Ticket, 0.99));
    return 0;
}
