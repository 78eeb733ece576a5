// From "*pD" reaching the engine to the "D" frame with the new digits on the serial line: the
// engine's 100 ms timer runs for real, the simulator paces the line at 57600 bit/s. The call
// starts on the tick after "*pD", so the figures spread over one tick.
#include "devices/deviceports.h"
#include "devices/displaynode.h"
#include "devices/printboxnode.h"
#include "engine/buttonsnode.h"
#include "engine/commands.h"
#include "engine/helpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "simrunner.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The device seam of the engine, passed through, with the moment each call starts.
class TTimedDevices final : public IEngineDevices {
public:
    TTimedDevices(IEngineDevices& devices, QElapsedTimer& clock) : Devices(devices), Clock(clock) {}
    void SendStates() override { Devices.SendStates(); }
    void BeepOk(TSetupNode* box) override { Devices.BeepOk(box); }
    bool PrintsTickets(TSetupNode* box) override { return Devices.PrintsTickets(box); }
    void SetLastCandidate(TSetupNode* box, TCandidate* candidate) override {
        Devices.SetLastCandidate(box, candidate);
    }
    void HoldPresses(TSetupNode* box, bool hold) override { Devices.HoldPresses(box, hold); }
    void SendConfigurationNow(TSetupNode* box) override { Devices.SendConfigurationNow(box); }
    void ForEachRow(const std::function<void(int, int)>& visit) override {
        Devices.ForEachRow(visit);
    }
    int LockState(int mask) override { return Devices.LockState(mask); }
    int DoorState(int mask) override { return Devices.DoorState(mask); }
    int PrinterState(TSetupNode* box) override { return Devices.PrinterState(box); }
    void DoorEvent(int event, int mask) override { Devices.DoorEvent(event, mask); }
    void ClearNumber(int number) override { Devices.ClearNumber(number); }
    void RestartConfiguration() override { Devices.RestartConfiguration(); }
    void RefreshDisplays() override { Devices.RefreshDisplays(); }
    void CallStarted(int mask, int number) override {
        StartedAt = Clock.nsecsElapsed();
        Devices.CallStarted(mask, number);
    }
    void CandidateFreed(const TCandidate* candidate) override { Devices.CandidateFreed(candidate); }
    qint64 StartedAt = 0;

private:
    IEngineDevices& Devices;
    QElapsedTimer& Clock;
};

// The value below which `percent` of the values lie; 100 gives the largest.
double Percentile(QList<double> values, int percent) {
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() * percent / 100, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("LOBRANA_HOME", dir.filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toLocal8Bit());
    QDir().mkpath(ProgramFolder());

    std::mutex mutex;
    QString shown;
    std::atomic<qint64> shownAt{0};
    QElapsedTimer clock;
    clock.start();
    lobrana::devsim::TSimConfig config;
    config.pace = true;
    config.baud = 57600;
    config.displays = {{1, 2}, {2, 2}};
    lobrana::devsim::TSimRunner sim(config, [&](const QJsonObject& o) {
        if (o.value(u"event"_s).toString() != u"display"_s || o.value(u"addr"_s).toInt() != 1)
            return;
        std::lock_guard lock(mutex);
        shown = o.value(u"rows"_s).toArray().at(0).toString();
        shownAt = clock.nsecsElapsed();
    });
    sim.Start();

    TSetupTree tree;
    TQueuesNode::RegisterDefaults(tree);
    TButtonsNode::RegisterDefaults(tree);
    TDevicePorts* devices = TDevicePorts::Register(tree);
    tree.Ports().SetDevices(devices);
    tree.EngineSink = [&](const QByteArray& text) { EngineCommands::ExecuteText(tree, text); };
    tree.Start();
    TTimedDevices timed(*devices, clock);
    tree.Ports().SetDevices(&timed);
    auto* box = dynamic_cast<TPrintBoxesNode*>(tree.PrintBoxesNode)->PrintBoxes().first();
    {
        TRegistry reg;
        box->OpenKey(reg);
        reg.WriteString(u"ComDevice"_s, sim.DevicePath());
        box->Load(reg);
    }
    box->Displays->FindOrAddDisplay(2, u"Druhý"_s);
    tree.Timer().start(100);
    auto waitFor = [&](auto done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    if (!waitFor([&] { return box->Displays->Displays().first()->ConnectState == 2; }, 10000)) {
        std::fprintf(stderr, "bench_call: the display did not connect\n");
        return 1;
    }
    TQueueNode* queue = tree.QueuesNode->QueueByNumber(1);
    tree.QueuesNode->Invitation = 2; // calls end quickly, so the next one can start
    constexpr int kCalls = 200;
    for (int i = 0; i < kCalls; ++i)
        queue->NewCandidate(1, 1, {});
    QList<double> latencies;
    QList<double> fromStart; // the call's start on a tick to the digits on the line
    for (int i = 0; i < kCalls; ++i) {
        const QString number = QString::number(100 + i);
        // "*pD" comes at any moment between two ticks.
        waitFor([] { return false; }, QRandomGenerator::global()->bounded(100));
        const qint64 start = clock.nsecsElapsed();
        tree.ExecuteLocally("*pD002");
        const bool ok = waitFor(
            [&] {
                std::lock_guard lock(mutex);
                return shown == number;
            },
            5000);
        if (!ok) {
            std::fprintf(stderr, "bench_call: %s was not shown\n", qPrintable(number));
            return 1;
        }
        latencies << (shownAt - start) / 1e6;
        fromStart << (shownAt - timed.StartedAt) / 1e6;
        // The next call waits until this one has run its course and the row went blank.
        waitFor(
            [&] {
                std::lock_guard lock(mutex);
                return shown != number;
            },
            5000);
    }
    const double frameMs = (15 + 7) * 10 * 1000.0 / 57600; // "D" frame, 10 bits a byte
    std::printf("call to digits on the line, %d calls: median %.1f ms, p99 %.1f ms, max %.1f ms "
                "(target <= 100 ms tick + %.1f ms frame at 57600 bit/s); of that from the "
                "call's start on its tick: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                kCalls, Percentile(latencies, 50), Percentile(latencies, 99),
                Percentile(latencies, 100), frameMs, Percentile(fromStart, 50),
                Percentile(fromStart, 99), Percentile(fromStart, 100));
    tree.Ports().SetDevices(devices);
    tree.Shutdown();
    return 0;
}
