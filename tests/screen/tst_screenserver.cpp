// The screen's HTTP server and socket over loopback, with the engine and the link running in
// this process: calls in order across a reconnection, nothing but numbers leaves the server,
// browsers cannot command, bad requests are refused cleanly, crowds do not slow the tick, and
// no browser can make the server hold its output or take the TV's place.

#include "screenkit.h"

#include "engine/stationmessage.h"

#include <QJsonArray>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace ScreenKit;

namespace {

// Opens many connections at once from its own thread and counts the answers.
class TCrowd : public QObject {
public:
    TCrowd(quint16 port, int pages, int screens) : Port(port), Pages(pages), Screens(screens) {}
    void Run() {
        for (int i = 0; i < Pages; ++i) {
            auto* s = new QTcpSocket(this);
            connect(s, &QTcpSocket::connected, s, [s] { s->write("GET / HTTP/1.1\r\n\r\n"); });
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                const QByteArray head = s->readAll();
                if (!s->property("counted").toBool()) {
                    s->setProperty("counted", true);
                    (head.startsWith("HTTP/1.1 200") ? Ok : Refused)++;
                }
            });
            s->connectToHost(QHostAddress::LocalHost, Port);
        }
        for (int i = 0; i < Screens; ++i) {
            auto* w = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(w, &QWebSocket::textMessageReceived, w, [this, w] {
                if (!w->property("counted").toBool()) {
                    w->setProperty("counted", true);
                    ++Live;
                }
            });
            w->open(QUrl(u"ws://127.0.0.1:%1/socket"_s.arg(Port)));
        }
    }
    quint16 Port;
    int Pages, Screens;
    std::atomic<int> Ok{0}, Refused{0}, Live{0};
};

QByteArray StatusLine(const QByteArray& answer) {
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

class TestScreenServer : public QObject {
    Q_OBJECT
private slots:
    void init() { Env = std::make_unique<TTestEnv>(); }
    void cleanup() { Env.reset(); }

    // Two calls made 50 ms apart while a screen is away reach it, in order, when it comes
    // back; a screen of an earlier run of the server gets the whole picture instead.
    void reconnectedScreenGetsMissedCallsInOrder() {
        TComputer c;
        TScreenClient away;
        QVERIFY(away.Open(c.ScreenPort));
        const QJsonObject first = away.LastState();
        QCOMPARE(first[u"queues"_s].toArray().size(), 2);
        const QString instance = first[u"instance"_s].toString();
        const qint64 seen = first[u"seq"_s].toInteger();
        away.Socket.close();
        QVERIFY(TScreenClient::Wait([&] { return c.Screen()->Server().ScreenCount() == 0; }));

        c.Run("*pN000*pN000*pN001");
        c.Run("*pD002");
        c.Tick();
        QTest::qWait(50);
        c.Run("*pD004");
        c.Tick();

        TScreenClient back;
        QVERIFY(back.Open(c.ScreenPort, u"?instance=%1&after=%2"_s.arg(instance).arg(seen)));
        QVERIFY(TScreenClient::Wait([&] { return back.Of(u"state"_s).size() == 1; }));
        const QList<QJsonObject> calls = back.Of(u"call"_s);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0][u"queue"_s].toString(), u"002"_s);
        QCOMPARE(calls[1][u"queue"_s].toString(), u"004"_s);
        QCOMPARE(calls[1][u"seq"_s].toInteger(), calls[0][u"seq"_s].toInteger() + 1);
        QVERIFY(calls[0][u"replayed"_s].toBool());
        // The calls come before the picture that holds them.
        QCOMPARE(back.Messages.last()[u"t"_s].toString(), u"state"_s);
        QCOMPARE(back.LastState()[u"recent"_s].toArray().size(), 2);

        TScreenClient stranger;
        QVERIFY(stranger.Open(c.ScreenPort, u"?instance=other&after=0"_s));
        QVERIFY(stranger.Of(u"call"_s).isEmpty());
        QCOMPARE(stranger.LastState()[u"recent"_s].toArray().size(), 2);
    }

    // A screen that stays connected sees each call live and only its own queues.
    void liveCallsAndFilter() {
        TComputer c;
        TScreenClient all, second;
        QVERIFY(all.Open(c.ScreenPort));
        QVERIFY(second.Open(c.ScreenPort, u"?queues=004"_s));
        c.Run("*pN000*pN001*pN001");
        c.Run("*pD002*pD004");
        // The second call starts on a tick after the first one's write is answered.
        QVERIFY(TScreenClient::Wait([&] {
            c.Tick(1);
            return all.Of(u"call"_s).size() == 2;
        }));
        QVERIFY(TScreenClient::Wait([&] { return second.Of(u"call"_s).size() == 1; }));
        QCOMPARE(second.Of(u"call"_s)[0][u"number"_s].toInt(), 10);
        const QJsonArray queues = second.LastState()[u"queues"_s].toArray();
        QCOMPARE(queues.size(), 1);
        QCOMPARE(queues[0][u"called"_s].toInt(), 10);
        QCOMPARE(queues[0][u"next"_s].toArray(), (QJsonArray{11}));
    }

    // A note typed by an operator appears nowhere a browser can see: neither on the socket
    // nor in any part of the page.
    void notesNeverLeaveTheServer() {
        TComputer c;
        TScreenClient screen;
        QVERIFY(screen.Open(c.ScreenPort));
        c.Run("*pN000");
        c.Run(StationMessage::SetNote(2, 100, u"Alergie na penicilin"_s));
        c.Run("*pD002");
        c.Tick(2);
        QVERIFY(TScreenClient::Wait([&] { return screen.Of(u"call"_s).size() == 1; }));
        QByteArray seen = screen.Raw.join(u'\n').toUtf8();
        for (const char* path : {"/", "/screen.js", "/screen.css"})
            seen += RawRequest(c.ScreenPort, "GET " + QByteArray(path) + " HTTP/1.1\r\n\r\n");
        QVERIFY(seen.contains("Fronta je uzav")); // the page itself was read
        QVERIFY(!seen.contains("Alergie"));
        QVERIFY(!seen.contains("penicilin"));
        QVERIFY(!seen.contains("ručně"));
    }

    // Whatever a browser sends is ignored; a big frame closes only that socket.
    void browserFramesAreIgnored() {
        TComputer c;
        c.Run("*pN000");
        TScreenClient screen, other;
        QVERIFY(screen.Open(c.ScreenPort));
        QVERIFY(other.Open(c.ScreenPort));
        screen.Socket.sendTextMessage(u"*pD002"_s);
        screen.Socket.sendBinaryMessage("*pM0");
        TScreenServer& server = c.Screen()->Server();
        QVERIFY(TScreenClient::Wait([&] { return server.Ignored == 2; }));
        c.Tick(2);
        QVERIFY(screen.Of(u"call"_s).isEmpty());
        QVERIFY(screen.LastState()[u"open"_s].toBool());
        screen.Socket.sendTextMessage(QString(64 * 1024, u'x'));
        QVERIFY(TScreenClient::Wait(
            [&] { return screen.Socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(screen.Socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QCOMPARE(server.ScreenCount(), 1);
        c.Run("*pM0");
        QVERIFY(TScreenClient::Wait([&] { return !other.LastState()[u"open"_s].toBool(); }));
    }

    void badRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("page") << QByteArray("GET /?queues=002 HTTP/1.1\r\nHost: x\r\n\r\n")
                              << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("outside") << QByteArray("GET /../registry.db HTTP/1.1\r\n\r\n")
                                 << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("encoded outside") << QByteArray("GET /%2e%2e/etc/passwd HTTP/1.1\r\n\r\n")
                                         << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("absolute") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n")
                                  << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("no version")
            << QByteArray("GET /\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("post") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
                              << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("pipelined")
            << QByteArray("GET / HTTP/1.1\r\n\r\nGET /screen.js HTTP/1.1\r\n\r\n")
            << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("socket without upgrade")
            << QByteArray("GET /socket HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("upgrade elsewhere")
            << QByteArray("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
            << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("huge header")
            << "GET / HTTP/1.1\r\nX-Fill: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n"
            << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
                                       QByteArray(9000, '\0')
                                << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
    }
    void badRequestsAreRefused() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        TComputer c;
        const QByteArray answer = RawRequest(c.ScreenPort, request);
        QCOMPARE(StatusLine(answer), status);
        if (status.endsWith("200 OK")) {
            QVERIFY(answer.contains("Content-Security-Policy: default-src 'self'"));
            QVERIFY(answer.contains("<title>Čekárna</title>"));
        }
        // The server goes on serving.
        QCOMPARE(StatusLine(RawRequest(c.ScreenPort, "GET /screen.js HTTP/1.1\r\n\r\n")),
                 QByteArray("HTTP/1.1 200 OK"));
    }

    // A connection that sends its head too slowly is dropped after a few seconds' ticks.
    void slowRequestIsDropped() {
        TComputer c;
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, c.ScreenPort);
        QVERIFY(slow.waitForConnected(5000));
        slow.write("GET / HTTP/1.1\r\nX-Slow: ");
        QVERIFY(TScreenClient::Wait([&] { return c.Screen()->Server().ConnectionCount() == 1; }));
        c.Tick(10 * TScreenListener::HeadRounds);
        QTest::qWait(20);
        QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);
        c.Tick(10);
        QVERIFY(
            TScreenClient::Wait([&] { return slow.state() != QAbstractSocket::ConnectedState; }));
    }

    // 200 page requests and 50 screens at once are all served (or refused cleanly) while the
    // engine's timer keeps its period within one tick.
    void crowdDoesNotDelayTheTick() {
        TComputer c;
        QList<qint64> intervals;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        connect(&c.Tree.Timer(), &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            intervals << now - last;
            last = now;
        });
        // Here one address stands for the browsers of many.
        TScreenListener::TLimits limits;
        limits.AddressConnections = limits.Connections;
        limits.AddressScreens = limits.Screens;
        c.Screen()->Server().SetLimits(limits);
        c.Run("*pN000*pN000");
        c.Tree.Timer().start();
        QThread thread;
        TCrowd crowd(c.ScreenPort, 200, 50);
        crowd.moveToThread(&thread);
        thread.start();
        QTest::qWait(300);
        last = clock.elapsed();
        intervals.clear();
        QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.Run(); });
        c.Run("*pD002");
        QVERIFY(TScreenClient::Wait(
            [&] { return crowd.Ok + crowd.Refused == 200 && crowd.Live == 50; }, 20000));
        QTest::qWait(300);
        c.Tree.Timer().stop();
        QMetaObject::invokeMethod(
            &crowd, [&crowd] { qDeleteAll(crowd.children()); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QCOMPARE(crowd.Ok + crowd.Refused, 200);
        QVERIFY(crowd.Ok > 0);
        const qint64 worst = *std::max_element(intervals.begin(), intervals.end());
        qInfo("ticks: %lld, longest period %lld ms", qint64(intervals.size()), worst);
        QVERIFY2(worst < 200, qPrintable(u"longest tick period %1 ms"_s.arg(worst)));
    }

    // A screen that never reads is closed once what waits for it passes the limit, whether
    // the server's pictures or its answers to the screen's own pings fill it, and whatever
    // unasked pongs the screen sends meanwhile; a screen that reads beside it gets every
    // picture.
    void unreadOutputClosesTheScreen_data() {
        QTest::addColumn<bool>("pings");
        QTest::newRow("pictures") << false;
        QTest::newRow("answers to pings") << true;
    }
    void unreadOutputClosesTheScreen() {
        QFETCH(bool, pings);
        TComputer c;
        TScreenServer& server = c.Screen()->Server();
        TScreenClient reader;
        QVERIFY(reader.Open(c.ScreenPort));
        TRawScreen idle;
        QVERIFY(idle.Connect(c.ScreenPort, QHostAddress::LocalHost, 4096));
        idle.Upgrade(c.ScreenPort);
        QCOMPARE(idle.Status(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        QVERIFY(TScreenClient::Wait([&] { return server.ScreenCount() == 2; }));
        idle.Socket.setReadBufferSize(1);
        // Far more than the limit and what the kernel holds on both ends together.
        int sent = 0;
        while (sent < 200000 && idle.Socket.state() == QAbstractSocket::ConnectedState) {
            for (int i = 0; i < 100; ++i, ++sent)
                if (pings)
                    idle.Send(0x9, QByteArray(125, 'p'));
                else
                    server.SetOpened(!server.State().Opened());
            idle.Send(0xA, "unasked");
            QTest::qWait(1);
        }
        qInfo("sent before the idle screen was closed: %d", sent);
        QVERIFY(TScreenClient::Wait(
            [&] { return idle.Socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(server.Overfull, 1);
        QCOMPARE(server.ScreenCount(), 1);
        // Each change is a picture; the engine's own news may add some.
        const int pictures = pings ? 1 : sent + 1;
        QVERIFY2(
            TScreenClient::Wait([&] { return reader.Of(u"state"_s).size() >= pictures; }, 20000),
            qPrintable(
                u"%1 of %2 pictures read"_s.arg(reader.Of(u"state"_s).size()).arg(pictures)));
        QCOMPARE(reader.LastState()[u"open"_s].toBool(), server.State().Opened());
        QCOMPARE(reader.Socket.state(), QAbstractSocket::ConnectedState);
    }

    // Only a pong to the server's own latest ping keeps a screen: one that sends pongs of its
    // own and never reads is dropped after the missed pings; a reading one stays and its
    // address is known from then on.
    void onlyAnsweredPingsKeepAScreen() {
        TComputer c;
        TScreenServer& server = c.Screen()->Server();
        TScreenClient reader;
        QVERIFY(reader.Open(c.ScreenPort));
        TRawScreen idle;
        QVERIFY(idle.Connect(c.ScreenPort, QHostAddress(u"127.0.0.2"_s)));
        idle.Upgrade(c.ScreenPort);
        QCOMPARE(idle.Status(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        QVERIFY(TScreenClient::Wait([&] { return server.ScreenCount() == 2; }));
        for (int ping = 1; ping <= TScreenServer::MissedPongs + 1; ++ping) {
            for (int round = 0; round < TScreenServer::PingRounds; ++round) {
                idle.Send(0xA, "unasked");
                idle.Send(0xA, {});
                c.Tick(10);
            }
            // The clock follows each ping: the reader has answered by the time it is in.
            QVERIFY(TScreenClient::Wait([&] { return reader.Of(u"clock"_s).size() == ping; }));
            QTest::qWait(20);
        }
        QVERIFY(TScreenClient::Wait(
            [&] { return idle.Socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(server.Silent, 1);
        QCOMPARE(server.ScreenCount(), 1);
        QCOMPARE(reader.Socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(server.Knows(QHostAddress::LocalHost));
        QVERIFY(!server.Knows(QHostAddress(u"127.0.0.2"_s)));
    }

    // A socket may be opened only by the server's own page (or by a tool that names no page).
    void upgradeFromAnotherSiteIsRefused_data() {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QByteArray>("status");
        const QByteArray ok("HTTP/1.1 101 Switching Protocols"), no("HTTP/1.1 403 Forbidden");
        QTest::newRow("none") << QByteArray() << ok;
        QTest::newRow("own page") << QByteArray("http://127.0.0.1:PORT") << ok;
        QTest::newRow("own page, upper case") << QByteArray("HTTP://127.0.0.1:PORT") << ok;
        QTest::newRow("other site") << QByteArray("http://evil.example") << no;
        QTest::newRow("other port") << QByteArray("http://127.0.0.1:1") << no;
        QTest::newRow("default port") << QByteArray("http://127.0.0.1") << no;
        QTest::newRow("host as prefix") << QByteArray("http://127.0.0.1.evil.example:PORT") << no;
        QTest::newRow("sandboxed") << QByteArray("null") << no;
        QTest::newRow("file") << QByteArray("file://") << no;
        QTest::newRow("garbage") << QByteArray("http://[::1") << no;
    }
    void upgradeFromAnotherSiteIsRefused() {
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, status);
        TComputer c;
        origin.replace("PORT", QByteArray::number(c.ScreenPort));
        TRawScreen screen;
        QVERIFY(screen.Connect(c.ScreenPort));
        screen.Upgrade(c.ScreenPort,
                       origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n");
        QCOMPARE(screen.Status(), status);
        const int screens = status.endsWith("101 Switching Protocols") ? 1 : 0;
        QVERIFY(TScreenClient::Wait([&] { return c.Screen()->Server().ScreenCount() == screens; }));
    }

    // One address holding 300 connections takes its share only: the waiting room's TV gets in.
    void oneAddressCannotLockTheTvOut() {
        TComputer c;
        TScreenServer& server = c.Screen()->Server();
        const TScreenListener::TLimits limits = server.Limits();
        std::vector<std::unique_ptr<TRawScreen>> hog;
        for (int i = 0; i < 300; ++i) {
            hog.push_back(std::make_unique<TRawScreen>());
            QVERIFY(hog.back()->Connect(c.ScreenPort, QHostAddress(u"127.0.0.2"_s)));
            hog.back()->Upgrade(c.ScreenPort);
        }
        int upgraded = 0, refused = 0;
        for (const auto& h : hog) {
            const QByteArray status = h->Status();
            upgraded += status == "HTTP/1.1 101 Switching Protocols" ? 1 : 0;
            refused += status == "HTTP/1.1 429 Too Many Requests" ? 1 : 0;
        }
        QCOMPARE(upgraded, limits.AddressScreens);
        QCOMPARE(refused, 300 - limits.AddressScreens);
        TScreenClient tv;
        QVERIFY(tv.Open(c.ScreenPort));
        QCOMPARE(server.ScreenCount(), limits.AddressScreens + 1);
        QCOMPARE(StatusLine(RawRequest(c.ScreenPort, "GET / HTTP/1.1\r\n\r\n")),
                 QByteArray("HTTP/1.1 200 OK"));
    }

    // Strangers from many addresses fill the screens up to the reserve; a TV whose address
    // held a screen before still gets in, and a new stranger does not.
    void knownAddressKeepsItsReserve() {
        TComputer c;
        TScreenServer& server = c.Screen()->Server();
        const TScreenListener::TLimits limits = server.Limits();
        {
            TScreenClient tv;
            QVERIFY(tv.Open(c.ScreenPort));
            c.Tick(10 * TScreenServer::PingRounds);
            QVERIFY(TScreenClient::Wait([&] { return server.Knows(QHostAddress::LocalHost); }));
        }
        QVERIFY(TScreenClient::Wait([&] { return server.ScreenCount() == 0; }));
        const int strangers = limits.Screens - limits.Reserved;
        std::vector<std::unique_ptr<TRawScreen>> crowd;
        auto stranger = [&](int i) {
            crowd.push_back(std::make_unique<TRawScreen>());
            const QHostAddress from(quint32(0x7f000002 + i / limits.AddressScreens));
            return crowd.back()->Connect(c.ScreenPort, from) &&
                   (crowd.back()->Upgrade(c.ScreenPort), true);
        };
        for (int i = 0; i < strangers; ++i)
            QVERIFY(stranger(i));
        for (const auto& s : crowd)
            QCOMPARE(s->Status(), QByteArray("HTTP/1.1 101 Switching Protocols"));
        QVERIFY(stranger(strangers + limits.AddressScreens)); // an address of its own
        QCOMPARE(crowd.back()->Status(), QByteArray("HTTP/1.1 503 Service Unavailable"));
        TScreenClient tv;
        QVERIFY(tv.Open(c.ScreenPort));
        QCOMPARE(server.ScreenCount(), strangers + 1);
    }

    // A station has no screen; it comes back with its settings when the computer serves again.
    void onlyServersHaveAScreen() {
        TComputer c(1);
        QVERIFY(c.Screen());
        QVERIFY(c.Screen()->IsListening());
        c.Tree.ConnectNode->SetComputerType(2);
        QVERIFY(!c.Screen());
        QCOMPARE(StatusLine(RawRequest(c.ScreenPort, "GET / HTTP/1.1\r\n\r\n", 500)), QByteArray());
        c.Tree.ConnectNode->SetComputerType(0);
        QVERIFY(c.Screen());
        QCOMPARE(c.Screen()->Port, c.ScreenPort);
        TScreenClient screen;
        QVERIFY(screen.Open(c.ScreenPort));
        QVERIFY(TScreenClient::Wait(
            [&] { return screen.LastState()[u"queues"_s].toArray().size() == 2; }));
    }

private:
    std::unique_ptr<TTestEnv> Env;
};

QTEST_GUILESS_MAIN(TestScreenServer)
#include "tst_screenserver.moc"
