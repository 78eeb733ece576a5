// 50 stations on loopback, each holding the full queue state; one of them sends commands that
// change a queue (each saved to disk and broadcast). Prints the command rate and how long the
// broadcast takes to reach every station.

#include "app/wiring.h"
#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "link/linkframer.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Commands that each change queue 1, save it and broadcast it: a new candidate entered by hand,
// then that candidate deleted.
QByteArray Command(int i) {
    // Even i gives the fixed command, and odd i a delete of number 100 + (i / 2) % 800. For
    // example, i = 1 gives 100, i = 3 gives 101, and i = 1601 wraps back to 100, so numbers stay
    // in 100 to 899.
    if (i % 2 == 0)
        return "*pN000";
    return "*pE002" + QByteArray::number(100 + (i / 2) % 800);
}

// One simulated station: its socket, a framer that splits the byte stream into messages, and
// counters updated by the readyRead handler.
struct TStation {
    std::unique_ptr<QTcpSocket> Socket;
    TLinkFramer Framer{TLinkFramer::States};
    int States = 0; // "*pK002" messages received
    // Clock time in ns of the latest state message, used as the moment the broadcast arrived.
    qint64 LastAt = 0;
};

// Runs the event loop until done() holds or ms pass. The 20 ms timer wakes WaitForMoreEvents at
// least that often, so the deadline is checked even when no data arrives.
bool Wait(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake; // bounds each wait for events
    wake.start(20);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The stations, in a process of their own as on their own computers: 50 connections, one of
// which sends the commands and measures when each broadcast arrives everywhere.
int RunStations(int argc, char** argv, quint16 port, int stationCount) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<TStation>> stations;
    for (int i = 0; i < stationCount; ++i) {
        auto s = std::make_unique<TStation>();
        s->Socket = std::make_unique<QTcpSocket>();
        TStation* raw = s.get();
        // The handler captures the raw pointer. Each TStation lives on the heap behind a
        // unique_ptr, so the pointer stays valid as the vector grows.
        QObject::connect(raw->Socket.get(), &QTcpSocket::readyRead, [raw, &clock] {
            QList<QByteArray> messages;
            raw->Framer.Feed(raw->Socket->readAll(), messages);
            for (const QByteArray& m : messages)
                if (m.startsWith("*pK002")) {
                    ++raw->States;
                    raw->LastAt = clock.nsecsElapsed();
                } else if (m == "*pW") {
                    raw->Socket->write("*pW");
                }
        });
        raw->Socket->connectToHost(QHostAddress::LocalHost, port);
        stations.push_back(std::move(s));
    }
    if (!Wait(
            [&] {
                return std::all_of(stations.begin(), stations.end(), [](const auto& s) {
                    return s->Socket->state() == QAbstractSocket::ConnectedState;
                });
            },
            10000)) {
        std::printf("stations did not connect\n");
        return 1;
    }
    // Each station sends one message, then the code waits until each has seen at least one state
    // message. The result of this wait is not checked.
    for (auto& s : stations)
        s->Socket->write("*pX");
    Wait(
        [&] {
            return std::all_of(stations.begin(), stations.end(),
                               [](const auto& s) { return s->States >= 1; });
        },
        10000);

    // Latency: one command at a time, until every station has its broadcast.
    QTcpSocket* sender = stations.front()->Socket.get();
    std::vector<double> latencies;
    const int single = 300;
    for (int i = 0; i < single; ++i) {
        // Snapshots every station's count, so that only a rise after this send counts as delivery
        // of this command.
        std::vector<int> before;
        for (auto& s : stations)
            before.push_back(s->States);
        qint64 sent = clock.nsecsElapsed();
        sender->write(Command(i));
        sender->flush();
        bool ok = Wait(
            [&] {
                for (size_t k = 0; k < stations.size(); ++k)
                    if (stations[k]->States <= before[k])
                        return false;
                return true;
            },
            5000);
        if (!ok) {
            std::printf("broadcast %d did not reach every station\n", i);
            return 1;
        }
        for (auto& s : stations)
            latencies.push_back((s->LastAt - sent) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    // Picks index floor(p * (n - 1)) of the sorted samples. With 15000 samples, 0.99 gives index
    // 14849.
    auto pct = [&](double p) { return latencies[size_t(p * double(latencies.size() - 1))]; };

    // Throughput: 1000 commands sent back to back.
    const int burst = 1000;
    std::vector<int> before;
    for (auto& s : stations)
        before.push_back(s->States);
    QElapsedTimer t;
    t.start();
    // Numbering continues from 300, so the delete numbers carry on from the latency phase.
    for (int i = single; i < single + burst; ++i)
        sender->write(Command(i));
    sender->flush();
    // Allows up to 120 s. Each station must gain a full burst of state messages over its count
    // before the burst.
    bool all = Wait(
        [&] {
            for (size_t k = 0; k < stations.size(); ++k)
                if (stations[k]->States < before[k] + burst)
                    return false;
            return true;
        },
        120000);
    // The elapsed time covers sending plus delivery to every station.
    double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%d stations, %d single commands: broadcast to every station median %.2f ms, "
                "p99 %.2f ms, max %.2f ms (target p99 < 20 ms)\n",
                stationCount, single, pct(0.5), pct(0.99), latencies.back());
    std::printf("%d commands back to back: %.0f commands/s with every broadcast delivered to all "
                "%d stations%s (target >= 500/s)\n",
                burst, burst / seconds, stationCount, all ? "" : " [NOT ALL DELIVERED]");
    std::fflush(stdout);
    return all ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A positive STATIONS value overrides the count. Zero, a negative or a non-numeric value falls
    // back to 50.
    const int stationCount = qEnvironmentVariableIntValue("STATIONS") > 0
                                 ? qEnvironmentVariableIntValue("STATIONS")
                                 : 50;
    QTemporaryDir dir;
    qputenv("LOBRANA_HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    quint16 port;
    {
        // Listening on port 0 lets the system pick a free port. The probe stops listening when the
        // block ends, and only the number is kept.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    // The child blocks on this pipe until the parent has started the tree, so the stations do not
    // try to connect before then.
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    // The fork happens before any QCoreApplication exists. Each process makes its own.
    pid_t child = ::fork();
    if (child == 0) {
        char c;
        // If the pipe closes without a byte, the child exits with 1.
        if (::read(ready[0], &c, 1) != 1)
            ::_exit(1);
        ::_exit(RunStations(argc, argv, port, stationCount));
    }

    QCoreApplication app(argc, argv);
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, 1);
        // The same port number given to the child is written under Connect before the tree starts.
        reg.WriteInteger(u"Port"_s, port);
    }
    TSetupTree tree;
    RegisterSubsystems(tree);
    tree.Start();
    tree.SendToEngine("*pM1");
    // One byte releases the child. The write's result is deliberately ignored.
    [[maybe_unused]] auto n = ::write(ready[1], "g", 1);
    int status = 0;
    QTimer reaper;
    // Polls every 20 ms without blocking. Once the child has exited, status holds its exit state
    // and the loop ends.
    QObject::connect(&reaper, &QTimer::timeout, [&] {
        if (::waitpid(child, &status, WNOHANG) == child)
            QCoreApplication::quit();
    });
    reaper.start(20);
    QCoreApplication::exec();
    tree.Shutdown();
    // The child's exit code becomes this program's. A child ended by a signal gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
