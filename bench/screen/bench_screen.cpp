// The waiting-room screen under load: from "*pD" at the server to the new number in a
// browser's DOM (headless Chromium, with 9 more screens connected), and the engine's tick
// period while 50 screens follow the calls, beside the same without screens (what the machine
// itself allows). Under hostile browsers: the server's resident memory while 100 screens from
// 100 addresses never read and send pongs nobody asked for, and how soon a TV gets its
// picture while one other address holds 300 connections. The hostile browsers run in a child
// process (this program started again), so the memory measured is the server's.

#include "screen/chromium.h"
#include "screen/screenkit.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace ScreenKit;

namespace {

// Screens on their own thread, reading everything the server pushes.
class TScreens : public QObject {
public:
    void Open(quint16 port, int count) {
        for (int i = 0; i < count; ++i) {
            auto* w = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(w, &QWebSocket::textMessageReceived, w, [this] { ++Received; });
            w->open(QUrl(u"ws://127.0.0.1:%1/socket"_s.arg(port)));
        }
    }
    std::atomic<int> Received{0};
};

// Tests and benchmarks connect many screens from the one loopback address.
void OpenToOneAddress(TComputer& c) {
    TScreenListener::TLimits limits;
    limits.AddressConnections = limits.Connections;
    limits.AddressScreens = limits.Screens;
    c.Screen()->Server().SetLimits(limits);
}

double Percentile(QList<qint64> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5));
    return double(values[i]);
}

void CallLatency() {
    TTestEnv env;
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Queues"_s, true);
        reg.WriteInteger(u"Invitation"_s, 1); // each call ends two ticks later
    }
    TComputer c;
    OpenToOneAddress(c);
    c.Tree.Timer().start();
    QThread thread;
    TScreens screens;
    screens.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&screens, [&] { screens.Open(c.ScreenPort, 9); });
    TChromium browser;
    if (TChromium::Program().isEmpty() ||
        !browser.Start(u"http://127.0.0.1:%1/"_s.arg(c.ScreenPort), 1920, 1080)) {
        std::printf("screen latency: chromium cannot be driven, left out\n");
    } else {
        browser.WaitFor(u"document.querySelectorAll('.queue').length === 2"_s);
        // The page notes when each number appears.
        browser.Evaluate(u"window.shown = {}; new MutationObserver(() => {"
                         " const e = document.getElementById('called-002');"
                         " if (e && !(e.textContent in window.shown))"
                         "  window.shown[e.textContent] = Date.now(); })"
                         ".observe(document.getElementById('queues'),"
                         " {childList: true, subtree: true, characterData: true}); 1"_s);
        constexpr int calls = 100;
        for (int i = 0; i < calls; ++i)
            c.Run("*pN000");
        QTest::qWait(300);
        QHash<int, qint64> sent;
        for (int i = 0; i < calls; ++i) {
            sent.insert(100 + i, QDateTime::currentMSecsSinceEpoch());
            c.Run("*pD002");
            QTest::qWait(350);
        }
        QTest::qWait(500);
        const QJsonObject shown = browser.Evaluate(u"window.shown"_s).toObject();
        QList<qint64> latencies;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            if (shown.contains(QString::number(it.key())))
                latencies << qint64(shown[QString::number(it.key())].toDouble()) - it.value();
        std::printf("screen latency from *pD to the DOM (%lld of %d calls, 10 screens): "
                    "median %.0f ms, p99 %.0f ms, max %.0f ms (goal: under 150 ms)\n",
                    qint64(latencies.size()), calls, Percentile(latencies, 0.5),
                    Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    }
    c.Tree.Timer().stop();
    QMetaObject::invokeMethod(
        &screens, [&] { qDeleteAll(screens.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void TickWithScreens(int count) {
    TTestEnv env;
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Queues"_s, true);
        reg.WriteInteger(u"Invitation"_s, 1);
    }
    TComputer c;
    OpenToOneAddress(c);
    QThread thread;
    TScreens screens;
    screens.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&screens, [&] { screens.Open(c.ScreenPort, count); });
    for (int i = 0; i < 200; ++i)
        c.Run(i % 2 ? "*pN001" : "*pN000");
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    QList<qint64> periods;
    QObject::connect(&c.Tree.Timer(), &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (last >= 0)
            periods << now - last;
        last = now;
    });
    c.Tree.Timer().start();
    QTest::qWait(1000);
    periods.clear();
    for (int i = 0; i < 50; ++i) {
        c.Run(i % 2 ? "*pD004" : "*pD002");
        QTest::qWait(200);
    }
    c.Tree.Timer().stop();
    QList<qint64> deviation;
    for (qint64 p : periods)
        deviation << std::abs(p - 100000);
    std::printf("tick period with %d screens over %lld ticks (%d messages received): "
                "deviation median %.2f ms, p99 %.2f ms, max %.2f ms (goal: within 5 ms)\n",
                count, qint64(periods.size()), int(screens.Received),
                Percentile(deviation, 0.5) / 1000, Percentile(deviation, 0.99) / 1000,
                Percentile(deviation, 1.0) / 1000);
    QMetaObject::invokeMethod(
        &screens, [&] { qDeleteAll(screens.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

qint64 ResidentKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Child: screens from 127.0.1.1, 127.0.1.2, ... that read nothing after the upgrade and send
// a pong of their own every second; a closed one comes again. Ends after the seconds given.
int IdleScreens(quint16 port, int count, int seconds) {
    std::vector<std::unique_ptr<TRawScreen>> screens(count);
    int opened = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        for (int i = 0; i < count; ++i) {
            auto& s = screens[i];
            if (s && s->Socket.state() == QAbstractSocket::ConnectedState) {
                s->Send(0xA, "unasked");
                continue;
            }
            s = std::make_unique<TRawScreen>();
            if (s->Connect(port, QHostAddress(quint32(0x7f000101 + i)))) {
                s->Upgrade(port);
                s->Status(2000);
                s->Socket.setReadBufferSize(1);
                ++opened;
            }
        }
        QTest::qWait(1000);
    }
    std::printf("%d\n", opened);
    return 0;
}

// Child: 300 connections from 127.0.0.2, each asking for a screen, held until stdin closes.
int HoldConnections(quint16 port, int count) {
    std::vector<std::unique_ptr<TRawScreen>> held;
    int upgraded = 0;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<TRawScreen>());
        if (held.back()->Connect(port, QHostAddress(u"127.0.0.2"_s), 4096))
            held.back()->Upgrade(port);
    }
    for (const auto& h : held) {
        upgraded += h->Status(2000).contains(" 101 ") ? 1 : 0;
        h->Socket.setReadBufferSize(1);
    }
    std::printf("%d\n", upgraded);
    std::fflush(stdout);
    QFile in;
    (void)in.open(stdin, QIODevice::ReadOnly);
    in.readLine(); // until the bench is done
    return 0;
}

// Child: a TV that follows the screen for the seconds given, then says what it got.
int Tv(quint16 port, int seconds) {
    TScreenClient tv;
    int connections = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (tv.Socket.state() == QAbstractSocket::UnconnectedState) {
            ++connections;
            tv.Socket.open(QUrl(u"ws://127.0.0.1:%1/socket"_s.arg(port)));
        }
        QTest::qWait(500);
    }
    std::printf("TV: %lld calls and %lld pictures over %d connections\n",
                qint64(tv.Of(u"call"_s).size()), qint64(tv.Of(u"state"_s).size()), connections);
    return 0;
}

void Hostile() {
    TTestEnv env;
    TComputer c;
    TScreenServer& server = c.Screen()->Server();
    c.Tree.Timer().start();
    QTest::qWait(1000);
    const qint64 before = ResidentKb();
    constexpr int idle = 100, seconds = 30;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {u"--idle-screens"_s, QString::number(c.ScreenPort), QString::number(idle),
                 QString::number(seconds)});
    // The waiting room opens and closes ten times every 5 ms: a picture to every screen each
    // time, far more than a day of calls sends.
    qint64 most = before;
    QElapsedTimer clock;
    clock.start();
    int pictures = 0;
    while (child.state() != QProcess::NotRunning && clock.elapsed() < (seconds + 10) * 1000) {
        for (int i = 0; i < 10; ++i)
            server.SetOpened(pictures++ % 2 == 1);
        QTest::qWait(5);
        most = std::max(most, ResidentKb());
    }
    child.waitForFinished(10000);
    const int opened = child.readAllStandardOutput().trimmed().toInt();
    std::printf("screen server with %d screens that never read and send unasked pongs, %d s, "
                "%d pictures sent: resident memory %lld MB before, at most %lld MB "
                "(goal: under 100 MB); closed: %d unread, %d silent, of %d connections made\n",
                idle, seconds, pictures, before / 1024, most / 1024, server.Overfull, server.Silent,
                opened);

    QProcess hog;
    hog.start(QCoreApplication::applicationFilePath(),
              {u"--hold"_s, QString::number(c.ScreenPort), u"300"_s});
    hog.waitForStarted(5000);
    TScreenClient::Wait([&] { return hog.canReadLine(); }, 30000);
    const int upgraded = hog.readLine().trimmed().toInt();
    QElapsedTimer tv;
    tv.start();
    TScreenClient screen;
    const bool in = screen.Open(c.ScreenPort);
    std::printf("a TV while 300 connections from one other address are held (%d of them got "
                "a screen): %s in %lld ms (goal: gets in)\n",
                upgraded, in ? "got its picture" : "DID NOT GET IN", tv.elapsed());
    hog.closeWriteChannel();
    hog.waitForFinished(10000);
    c.Tree.Timer().stop();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"--idle-screens"_s)
        return IdleScreens(quint16(args[2].toUInt()), args[3].toInt(), args[4].toInt());
    if (args.size() == 4 && args[1] == u"--tv"_s)
        return Tv(quint16(args[2].toUInt()), args[3].toInt());
    if (args.size() == 4 && args[1] == u"--hold"_s)
        return HoldConnections(quint16(args[2].toUInt()), args[3].toInt());
    if (qEnvironmentVariableIsSet("BENCH_HOSTILE_ONLY")) {
        Hostile();
        return 0;
    }
    if (!qEnvironmentVariableIsSet("BENCH_TICK_ONLY"))
        CallLatency();
    TickWithScreens(0);
    TickWithScreens(50);
    Hostile();
    return 0;
}
