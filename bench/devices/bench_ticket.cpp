// From a key message "K" on the serial line to the first "P" frame of its ticket: the program's
// own wiring (engine, devices, tickets) with its 100 ms timer running, against the simulator
// pacing the line at 57600 bit/s with the print box and one display. The ticket goes out once
// its candidate is on disk, so the program folder's disk counts: without arguments the figures
// are taken twice, with the folder on a disk (/var/tmp) and on a tmpfs (/dev/shm); with
// "--folder PATH" once, in a temporary folder below PATH.
#include "app/wiring.h"
#include "devices/printboxnode.h"
#include "engine/helpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "simrunner.h"
#include "store/registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <linux/magic.h>
#include <sys/vfs.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBaud = 57600;

double FrameMs(int dataBytes) {
    return (dataBytes + 7) * 10 * 1000.0 / kBaud; // start, eight data and stop bits a byte
}

// What kind of file system holds the folder.
QString FileSystemOf(const QString& folder) {
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return u"unknown"_s;
    return fs.f_type == TMPFS_MAGIC ? u"tmpfs"_s : u"disk"_s;
}

} // namespace

int main(int argc, char** argv) {
    // As a headless server draws its tickets: fonts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype folderArg = args.indexOf(u"--folder"_s);
    if (folderArg < 0 || folderArg + 1 >= args.size()) {
        // Each folder in a program of its own: the program folder is set once per process.
        int status = 0;
        for (const QString& base : {u"/var/tmp"_s, u"/dev/shm"_s})
            if (QDir(base).exists())
                status |= QProcess::execute(app.applicationFilePath(), {u"--folder"_s, base});
        return status;
    }
    const QString base = args.at(folderArg + 1);
    QTemporaryDir dir(base + u"/bench-ticket-XXXXXX"_s);
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_ticket: no folder below %s\n", qPrintable(base));
        return 1;
    }
    qputenv("LOBRANA_HOME", dir.filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toLocal8Bit());
    PrepareProgramFolder();

    // Times in ns of one clock, set on the simulator's thread: the end of the last "K" frame
    // on the line (its hand-over plus its wire time) and the end of the first "P" after it.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> keyAt{0};
    std::atomic<qint64> headerAt{0};
    std::atomic<int> tickets{0};
    lobrana::devsim::TSimConfig config;
    config.pace = true;
    config.baud = kBaud;
    lobrana::devsim::TSimRunner sim(config, [&](const QJsonObject& o) {
        const QString cmd = o.value(u"cmd"_s).toString();
        const QString direction = o.value(u"dir"_s).toString();
        if (direction == u"tx"_s && cmd == u"K"_s)
            keyAt = clock.nsecsElapsed() + qint64(FrameMs(1) * 1e6);
        else if (direction == u"rx"_s && cmd == u"P"_s && headerAt == 0)
            headerAt = clock.nsecsElapsed();
        else if (o.value(u"event"_s).toString() == u"ticket"_s)
            ++tickets;
    });
    sim.Start();

    TSetupTree tree;
    RegisterSubsystems(tree);
    tree.Start();
    auto* box = dynamic_cast<TPrintBoxesNode*>(tree.PrintBoxesNode)->PrintBoxes().first();
    {
        TRegistry reg;
        box->OpenKey(reg);
        reg.WriteString(u"ComDevice"_s, sim.DevicePath());
        box->Load(reg);
    }
    auto waitFor = [&](auto done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    if (!waitFor([&] { return box->ConnectState == TLinkNode::Connected; }, 10000)) {
        std::fprintf(stderr, "bench_ticket: the print box did not connect\n");
        return 1;
    }
    constexpr int kPresses = 100;
    QList<double> latencies;
    for (int i = 0; i < kPresses; ++i) {
        headerAt = 0;
        const int before = tickets;
        sim.Post(u"press 0"_s);
        if (!waitFor([&] { return headerAt != 0 && tickets > before; }, 10000)) {
            std::fprintf(stderr, "bench_ticket: press %d printed nothing\n", i);
            return 1;
        }
        latencies << (headerAt - keyAt) / 1e6;
        // The next press waits for the printer: cut after the report, ready after the next.
        if (!waitFor([&] { return box->PrinterState == 0 && !box->Printing; }, 5000)) {
            std::fprintf(stderr, "bench_ticket: the printer stayed busy\n");
            return 1;
        }
    }
    const double first = latencies.first(); // the first draws with fonts not yet loaded
    std::sort(latencies.begin(), latencies.end());
    std::printf("program folder on %s (%s), the candidate written and flushed before its "
                "ticket: end of the key frame \"K\" to the end of its ticket's first \"P\" frame "
                "on the line, %d presses: median %.1f ms, p99 %.1f ms, max %.1f ms (wire time at "
                "%d bit/s: \"K\" frame %.2f ms, \"P\" frame %.2f ms, included); the first press "
                "after the start: %.1f ms\n",
                qPrintable(FileSystemOf(dir.path())), qPrintable(base), kPresses,
                latencies[kPresses / 2], latencies[kPresses * 99 / 100], latencies.last(), kBaud,
                FrameMs(1), FrameMs(4), first);
    tree.Shutdown();
    return 0;
}
