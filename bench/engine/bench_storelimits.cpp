// A huge value left in the store (by an older program, or made by hand): what building the setup
// tree costs with a 100 MB queue name, beside the same tree without it. The value reads as
// missing; the first opening of the file sets it aside once, later ones do not meet it.

#include "app/wiring.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

double ResidentMb() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1048576.0
                             : 0;
}

double PeakMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Builds the tree once; its time in ms.
double BuildMs() {
    TConfigStore::CloseHives();
    TSetupTree tree;
    RegisterSubsystems(tree);
    QElapsedTimer t;
    t.start();
    tree.BuildTree();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    tree.Shutdown();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("LOBRANA_HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, 0);
        for (int q = 1; q <= 2; ++q) {
            reg.OpenKey(RootKeyPath(0) + u"\\Queues\\"_s + PadNumber3(q), true);
            reg.WriteString(u"Name"_s, u"Fronta "_s + PadNumber3(q));
        }
    }
    const double plain = BuildMs();
    const double plainResident = ResidentMb();

    constexpr int kHugeBytes = 100 * 1024 * 1024;
    {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(store.Handle(),
                           "UPDATE vals SET data = printf('%.*c', ?1, 'x') WHERE name = 'Name' "
                           "AND key = (SELECT id FROM keys WHERE name = '001')",
                           -1, &s, nullptr);
        sqlite3_bind_int(s, 1, kHugeBytes);
        const bool ok = sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(store.Handle()) == 1;
        sqlite3_finalize(s);
        if (!ok) {
            std::fprintf(stderr, "bench_storelimits: the huge value could not be made\n");
            return 1;
        }
    }
    const double peakBefore = PeakMb();
    QElapsedTimer open;
    open.start();
    TConfigStore::CloseHives();
    TConfigStore::Hive(THive::Machine);
    const double setAside = double(open.nsecsElapsed()) / 1e6;
    const double huge = BuildMs();
    std::printf("tree build: %.1f ms; with a 100 MB queue name: first opening %.1f ms (sets it "
                "aside), then the build %.1f ms\n",
                plain, setAside, huge);
    std::printf("resident after the build: %.1f MB, with the huge value %.1f MB; peak %.1f MB "
                "before, %.1f MB after\n",
                plainResident, ResidentMb(), peakBefore, PeakMb());
    return 0;
}
