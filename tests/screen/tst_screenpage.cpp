// The page in headless Chromium against a headless server: a station makes the calls over the
// link as operators do; the page shows them, the closed waiting room, survives a server
// restart, and never shows a note. Screenshots at both TV sizes go to build/artifacts.

#include "chromium.h"
#include "screenkit.h"

#include "engine/stationmessage.h"

#include <QProcess>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ScreenKit;

namespace {

// A station as the link knows it: sends commands and answers keep-alives.
class TStation : public QObject {
public:
    // Connects synchronously, waiting up to 5 s; the test checks the socket state afterwards.
    explicit TStation(quint16 port) {
        connect(&Socket, &QTcpSocket::readyRead, this, [this] {
            // Answers each chunk that contains the keep-alive "*pW" with the same text.
            if (Socket.readAll().contains("*pW"))
                Socket.write("*pW");
        });
        Socket.connectToHost(QHostAddress::LocalHost, port);
        Socket.waitForConnected(5000);
    }
    void Send(const QByteArray& text) {
        Socket.write(text);
        Socket.flush();
    }
    QTcpSocket Socket;
};

QString Artifact(const QString& name) {
    // Screenshots go under the build folder named by LOBRANA_BUILD_DIR.
    return QString::fromLocal8Bit(qgetenv("LOBRANA_BUILD_DIR")) + u"/artifacts/"_s + name;
}

} // namespace

class TestScreenPage : public QObject {
    Q_OBJECT

    void StartServer() {
        // The server under test runs as its own process, the executable named by LOBRANA_EXE, with
        // its error output forwarded to the test's.
        Server.setProgram(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")));
        Server.setArguments({u"--headless"_s});
        Server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Server.start();
        QVERIFY(Server.waitForStarted());
        // Ready once the screen port serves /icon.svg with 200; each try waits at most 300 ms and
        // the whole wait 20 s.
        QVERIFY(TChromium::WaitUntil(
            [&] {
                return RawRequest(ScreenPort, "GET /icon.svg HTTP/1.1\r\n\r\n", 300)
                    .startsWith("HTTP/1.1 200");
            },
            20000));
    }
    void StopServer(int signal) {
        ::kill(pid_t(Server.processId()), signal);
        QVERIFY(Server.waitForFinished(20000));
    }

private slots:
    void initTestCase() {
        if (TChromium::Program().isEmpty())
            QSKIP("chromium is not installed (scripts/install-deps.sh installs it)");
    }

    void pageFollowsTheServer() {
        TTestEnv env;
        const quint16 linkPort = FreePort();
        // Both ports are free loopback ports chosen before the server starts and written to its
        // settings.
        ScreenPort = FreePort();
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
            reg.WriteInteger(u"ComputerType"_s, 1);
            reg.WriteInteger(u"Port"_s, linkPort);
            reg.OpenKey(RootKeyPath(0) + u"\\Connect\\Screen"_s, true);
            reg.WriteInteger(u"Port"_s, ScreenPort);
            reg.WriteString(u"Address"_s, u"127.0.0.1"_s);
        }
        // The settings are written in a scope of their own and the hives closed before the server
        // process starts.
        TConfigStore::CloseHives();
        StartServer();
        auto station = std::make_unique<TStation>(linkPort);
        QCOMPARE(station->Socket.state(), QAbstractSocket::ConnectedState);

        TChromium browser;
        QVERIFY(browser.Start(u"http://127.0.0.1:%1/"_s.arg(ScreenPort), 1920, 1080));
        // Two queue cards and no stale mark mean the page got its first state from the server.
        QVERIFY(browser.WaitFor(u"document.querySelectorAll('.queue').length === 2 && "
                                "!document.body.classList.contains('stale')"_s) >= 0);

        // Three tickets by hand, a note on the first, then "Další".
        station->Send("*pN000*pN000*pN000");
        // The note goes on ticket 100 of queue 2; the page must never show it.
        station->Send(StationMessage::SetNote(2, 100, u"Alergie na penicilin"_s));
        QVERIFY(browser.WaitFor(u"document.getElementById('next-002').textContent"
                                ".includes('102')"_s) >= 0);
        station->Send("*pD002");
        // Measured from just after the call is sent until the page shows 100 as called, and
        // required to stay under one second.
        const qint64 shown =
            browser.WaitFor(u"document.getElementById('called-002').textContent === '100'"_s);
        QVERIFY(shown >= 0);
        QVERIFY2(shown < 1000, qPrintable(u"shown after %1 ms"_s.arg(shown)));
        QCOMPARE(browser
                     .Evaluate(u"[...document.querySelectorAll('#next-002 .n')]"
                               ".map(e => e.textContent).join(',')"_s)
                     .toString(),
                 u"101,102"_s);
        QCOMPARE(browser
                     .Evaluate(u"document.querySelector('#recent-list .number')"
                               ".textContent"_s)
                     .toString(),
                 u"100"_s);
        // The card of the queue just called carries the fresh class.
        QVERIFY(browser
                    .Evaluate(u"document.querySelector('.queue').classList"
                              ".contains('fresh')"_s)
                    .toBool());
        QVERIFY(browser.Screenshot(Artifact(u"screen-1920x1080.png"_s)));
        QVERIFY(browser.SetSize(1366, 768));
        // Gives the page time to lay out at the new size before the second screenshot.
        QTest::qWait(200);
        QVERIFY(browser.Screenshot(Artifact(u"screen-1366x768.png"_s)));
        // Every card fits the smaller screen.
        QVERIFY(browser
                    .Evaluate(u"[...document.querySelectorAll('.queue')].every(e => "
                              "e.getBoundingClientRect().bottom <= innerHeight)"_s)
                    .toBool());

        const QString html = browser.Evaluate(u"document.documentElement.outerHTML"_s).toString();
        QVERIFY(html.contains(u"K lékaři"_s));
        // The note text must appear neither in the rendered page nor in any frame the page
        // received.
        QVERIFY(!html.contains(u"Alergie"_s));
        QVERIFY(browser.SocketFrames().contains(u"\"t\":\"call\""_s));
        QVERIFY(!browser.SocketFrames().contains(u"Alergie"_s));

        station->Send("*pM0");
        // The closed notice appears after the waiting room is closed and hides again once it
        // opens.
        QVERIFY(browser.WaitFor(u"!document.getElementById('closed').hidden"_s) >= 0);
        QCOMPARE(browser.Evaluate(u"document.getElementById('closed').textContent"_s).toString(),
                 u"Čekárna je zavřena"_s);
        QVERIFY(browser.Screenshot(Artifact(u"screen-closed-1366x768.png"_s)));
        station->Send("*pM1");
        QVERIFY(browser.WaitFor(u"document.getElementById('closed').hidden"_s) >= 0);

        // The server dies: the page keeps its picture, marked stale, and comes back with the
        // server.
        station.reset();
        StopServer(SIGKILL);
        QVERIFY(browser.WaitFor(u"document.body.classList.contains('stale')"_s) >= 0);
        QCOMPARE(browser.Evaluate(u"document.querySelectorAll('.queue').length"_s).toInt(), 2);
        QVERIFY(browser.Screenshot(Artifact(u"screen-stale-1366x768.png"_s)));
        StartServer();
        // After the restart the page drops the stale mark and shows the call made before the kill,
        // within 15 s.
        QVERIFY(browser.WaitFor(u"!document.body.classList.contains('stale') && "
                                "document.getElementById('called-002').textContent === '100'"_s,
                                15000) >= 0);
        StopServer(SIGTERM);
        // SIGTERM ends the server normally, with exit code 0.
        QCOMPARE(Server.exitCode(), 0);
    }

private:
    QProcess Server;
    // Set in the test and read by StartServer's readiness check.
    quint16 ScreenPort = 0;
};

QTEST_GUILESS_MAIN(TestScreenPage)
#include "tst_screenpage.moc"
