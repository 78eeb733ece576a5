/*
 * Starts a Chromium process with a throwaway profile, finds its debugging port in its error
 * output, picks a page target from the HTTP list and connects to that page's debugger socket.
 * Calls after that go out as numbered JSON commands; each incoming message with an id is filed as
 * the reply to that command, and everything else is kept as an event, which is how the page's
 * WebSocket frames are read back. Start must succeed before Call, Evaluate, SetSize or Screenshot,
 * and Stop, also run by the destructor, closes the socket and kills the process.
 */
#pragma once

// Headless Chromium from Debian, driven through its DevTools protocol over a WebSocket: one
// page, script evaluation, screen sizes, screenshots and the page's WebSocket frames.

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

class TChromium {
public:
    TChromium() = default;
    TChromium(const TChromium&) = delete;
    TChromium& operator=(const TChromium&) = delete;
    // Killing the browser here, before members are destroyed, means the profile folder is removed
    // only after the process that used it is gone.
    ~TChromium() { Stop(); }

    // Empty when no chromium is on the PATH; the page test skips on that.
    static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Starts the browser on the page; false when it cannot be driven.
    bool Start(const QString& url, int width, int height) {
        Browser.setProgram(Program());
        Browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"), QStringLiteral("--hide-scrollbars"),
                              QStringLiteral("--autoplay-policy=no-user-gesture-required"),
                              QStringLiteral("--user-data-dir=") + Profile.path(),
                              QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--window-size=%1,%2").arg(width).arg(height), url});
        // Port 0 lets the browser pick a free debugging port, which is why the port must be read
        // back from its error output.
        Browser.start();
        if (!Browser.waitForStarted(10000))
            return false;
        // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/..."
        static const QRegularExpression listening(QStringLiteral("ws://127.0.0.1:(\\d+)/"));
        QByteArray err;
        QElapsedTimer t;
        t.start();
        // Reads the error output for up to 20 seconds, in 100 ms waits, until the listening line
        // with the port appears.
        while (t.elapsed() < 20000 && !listening.match(QString::fromUtf8(err)).hasMatch()) {
            Browser.waitForReadyRead(100);
            err += Browser.readAllStandardError();
        }
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(err));
        if (!m.hasMatch()) {
            qWarning("chromium did not open its DevTools port: %s", err.constData());
            return false;
        }
        const quint16 port = quint16(m.captured(1).toUInt());
        QString pageSocket;
        // Polls the target list up to 100 times, 100 ms apart, because the page may be listed
        // after the port opens; with several pages the last one listed wins.
        for (int i = 0; i < 100 && pageSocket.isEmpty(); ++i) {
            const QJsonArray targets = QJsonDocument::fromJson(HttpGet(port, "/json/list")).array();
            for (const QJsonValue& target : targets)
                if (target[QStringLiteral("type")].toString() == QStringLiteral("page"))
                    pageSocket = target[QStringLiteral("webSocketDebuggerUrl")].toString();
            if (pageSocket.isEmpty())
                QTest::qWait(100);
        }
        if (pageSocket.isEmpty()) {
            qWarning("chromium shows no page");
            return false;
        }
        // Replies are matched by id in Call; messages without an id are protocol events and are
        // kept in arrival order.
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, &Socket,
                         [this](const QString& text) {
                             const QJsonObject r = QJsonDocument::fromJson(text.toUtf8()).object();
                             if (r.contains(QStringLiteral("id")))
                                 Replies.insert(r[QStringLiteral("id")].toInt(), r);
                             else
                                 Events << r;
                         });
        Socket.open(QUrl(pageSocket));
        if (!WaitUntil([this] { return Socket.state() == QAbstractSocket::ConnectedState; })) {
            qWarning("chromium DevTools socket %s: %s", qPrintable(pageSocket),
                     qPrintable(Socket.errorString()));
            return false;
        }
        // Network events are enabled so that the page's WebSocket frames arrive as events for
        // SocketFrames.
        return !Call(QStringLiteral("Network.enable")).contains(QStringLiteral("error")) &&
               SetSize(width, height);
    }
    void Stop() {
        Socket.close();
        if (Browser.state() != QProcess::NotRunning) {
            Browser.kill();
            Browser.waitForFinished(10000);
        }
    }

    QJsonObject Call(const QString& method, const QJsonObject& params = {}, int ms = 15000) {
        // Ids start at 1 and only grow, so each reply fills a distinct slot.
        const int id = ++LastId;
        Socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("method"), method},
                                                        {QStringLiteral("params"), params}})
                                  .toJson(QJsonDocument::Compact)));
        WaitUntil([&] { return Replies.contains(id); }, ms);
        // take removes the reply so Replies does not grow; when none arrived within ms the result
        // is an empty object.
        return Replies.take(id);
    }
    // The value of a script expression in the page.
    QJsonValue Evaluate(const QString& expression) {
        // returnByValue makes the value arrive as JSON rather than as a handle to a page object.
        const QJsonObject reply =
            Call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                      {QStringLiteral("returnByValue"), true}});
        return reply[QStringLiteral("result")][QStringLiteral("result")][QStringLiteral("value")];
    }
    // Waits (bounded) until the expression is true in the page; the time it took, or -1.
    qint64 WaitFor(const QString& expression, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Each check is a full round trip to the page, followed by 10 ms of event processing
            // before the next.
            if (Evaluate(expression).toBool())
                return t.elapsed();
            QTest::qWait(10);
        }
        return -1;
    }
    bool SetSize(int width, int height) {
        // A scale factor of 1 keeps one device pixel per CSS pixel, so screenshots are width by
        // height.
        return !Call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                     {{QStringLiteral("width"), width},
                      {QStringLiteral("height"), height},
                      {QStringLiteral("deviceScaleFactor"), 1},
                      {QStringLiteral("mobile"), false}})
                    .contains(QStringLiteral("error"));
    }
    bool Screenshot(const QString& path) {
        const QJsonObject reply = Call(QStringLiteral("Page.captureScreenshot"),
                                       {{QStringLiteral("format"), QStringLiteral("png")}});
        const QByteArray png = QByteArray::fromBase64(
            reply[QStringLiteral("result")][QStringLiteral("data")].toString().toLatin1());
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // The image arrives base64 encoded; an empty decode, a file that cannot be opened or a
        // short write all give false.
        return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
    }
    // Everything the page received on its WebSockets so far.
    QString SocketFrames() const {
        QString frames;
        // Events are never cleared, so each call returns every frame since Start, one payload per
        // line.
        for (const QJsonObject& e : Events)
            if (e[QStringLiteral("method")].toString() ==
                QStringLiteral("Network.webSocketFrameReceived"))
                frames += e[QStringLiteral("params")][QStringLiteral("response")]
                           [QStringLiteral("payloadData")]
                               .toString() +
                          u'\n';
        return frames;
    }

    template <class F> static bool WaitUntil(F done, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QTest::qWait(5);
        // Checked once more after the timeout so a condition that turns true at the last moment
        // still counts; qWait keeps events flowing for the socket handlers.
        return done();
    }

private:
    static QByteArray HttpGet(quint16 port, const QByteArray& path) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(2000))
            return {};
        // Connection: close makes the browser end the stream, so the loop below ends once no data
        // comes for 2 seconds.
        s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (s.waitForReadyRead(2000))
            answer += s.readAll();
        // Keeps only the body, everything after the first blank line.
        return answer.mid(answer.indexOf("\r\n\r\n") + 4);
    }

    // Passed as the user data directory, so each run starts with an empty profile.
    QTemporaryDir Profile;
    QProcess Browser;
    QWebSocket Socket;
    int LastId = 0;
    QHash<int, QJsonObject> Replies;
    QList<QJsonObject> Events;
};
