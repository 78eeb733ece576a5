// The waiting-room screen under load: from "*pD" at the server to the new number in a
// browser's DOM (headless Chromium, with 9 more screens connected), and the engine's tick
// period while 50 screens follow the calls, beside the same without screens (what the machine
// itself allows).

#include "screen/chromium.h"
#include "screen/screenkit.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    if (!qEnvironmentVariableIsSet("BENCH_TICK_ONLY"))
        CallLatency();
    TickWithScreens(0);
    TickWithScreens(50);
    return 0;
}
