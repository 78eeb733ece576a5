#pragma once

// A computer with the engine, the link and the screen in this process, and browser stand-ins:
// a WebSocket client that records what it gets, and raw HTTP requests.

#include "support/testenv.h"

#include "app/wiring.h"
#include "engine/commands.h"
#include "engine/connectnode.h"
#include "engine/setuptree.h"
#include "screen/screennode.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

namespace ScreenKit {

inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A stand-alone computer (or server) whose screen listens on a free loopback port. The test
// ticks it; the engine runs for real.
struct TComputer {
    explicit TComputer(int type = 0, quint16 linkPort = 0) : ScreenPort(FreePort()) {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + QStringLiteral("\\Connect"), true);
        reg.WriteInteger(QStringLiteral("ComputerType"), type);
        reg.WriteInteger(QStringLiteral("Port"), linkPort ? linkPort : FreePort());
        reg.OpenKey(RootKeyPath(0) + QStringLiteral("\\Connect\\Screen"), true);
        reg.WriteInteger(QStringLiteral("Port"), ScreenPort);
        reg.WriteString(QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
        RegisterSubsystems(Tree);
        RegisterScreen(Tree);
        Tree.Start();
        Tree.Timer().stop();
        // A computer without number displays: a display row over several queues would hold a
        // second call back until the first one ends.
        while (Tree.PrintBoxesNode && Tree.PrintBoxesNode->ChildCount() > 0)
            Tree.PrintBoxesNode->RemoveChild(Tree.PrintBoxesNode->Child(0));
    }
    ~TComputer() { Tree.Shutdown(); }
    TScreenNode* Screen() const {
        return Tree.ConnectNode && Tree.ConnectNode->ChildCount() > 0
                   ? dynamic_cast<TScreenNode*>(Tree.ConnectNode->Child(0))
                   : nullptr;
    }
    void Run(const QByteArray& text) { Tree.SendToEngine(text); }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            Tree.OnTimer();
    }
    QUrl Url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(ScreenPort).arg(path));
    }
    quint16 ScreenPort;
    TSetupTree Tree;
};

// A screen's socket: every text it got, parsed, and raw.
class TScreenClient : public QObject {
public:
    explicit TScreenClient(QObject* parent = nullptr) : QObject(parent) {
        connect(&Socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            Raw << text;
            Messages << QJsonDocument::fromJson(text.toUtf8()).object();
        });
    }
    bool Open(quint16 port, const QString& query = {}) {
        Socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket%2").arg(port).arg(query)));
        return Wait([this] { return !Messages.isEmpty(); });
    }
    template <class F> static bool Wait(F done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QTest::qWait(5);
        return done();
    }
    // The messages of a kind ("state", "call", "clock").
    QList<QJsonObject> Of(const QString& kind) const {
        QList<QJsonObject> list;
        for (const QJsonObject& m : Messages)
            if (m.value(QStringLiteral("t")).toString() == kind)
                list << m;
        return list;
    }
    QJsonObject LastState() const {
        const QList<QJsonObject> states = Of(QStringLiteral("state"));
        return states.isEmpty() ? QJsonObject() : states.last();
    }
    QWebSocket Socket;
    QStringList Raw;
    QList<QJsonObject> Messages;
};

// One raw request on its own connection: everything the server sent until it closed.
inline QByteArray RawRequest(quint16 port, const QByteArray& request, int ms = 5000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(ms))
        return {};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < ms) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

// A screen's socket spoken by hand from a chosen loopback address: the upgrade, the frames a
// browser sends, and the server's frames read only when asked, so it can stop reading.
class TRawScreen {
public:
    // Connects from the address; a small receive buffer keeps the kernel from holding much
    // of what such a screen leaves unread.
    bool Connect(quint16 port, const QHostAddress& from = QHostAddress::LocalHost,
                 int receiveBuffer = 0) {
        if (!Socket.bind(from))
            return false;
        if (receiveBuffer > 0)
            Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        Socket.connectToHost(QHostAddress::LocalHost, port);
        // Waiting with events: the server accepts meanwhile, and its backlog stays short.
        return TScreenClient::Wait(
            [this] { return Socket.state() == QAbstractSocket::ConnectedState; });
    }
    // Sends the upgrade request with the extra header lines ("Name: value\r\n" each).
    void Upgrade(quint16 port, const QByteArray& headers = {}) {
        Socket.write("GET /socket HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n" +
                     headers + "\r\n");
    }
    // The status line of the answer once it is there (empty when none came).
    QByteArray Status(int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!In.contains("\r\n\r\n") && t.elapsed() < ms &&
               Socket.state() != QAbstractSocket::UnconnectedState) {
            QTest::qWait(2);
            In += Socket.readAll();
        }
        In += Socket.readAll();
        return In.left(In.indexOf("\r\n"));
    }
    // A frame as a browser sends it: masked.
    void Send(quint8 opcode, const QByteArray& payload) {
        QByteArray frame;
        frame += char(0x80 | opcode);
        frame += char(0x80 | payload.size()); // control frames and short texts only
        const QByteArray mask("\x12\x34\x56\x78", 4);
        frame += mask;
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ mask[i % 4]);
        Socket.write(frame);
        Socket.flush();
    }
    // The server's frames read so far after the answer's head: opcode and payload each.
    QList<std::pair<int, QByteArray>> Frames() {
        In += Socket.readAll();
        QList<std::pair<int, QByteArray>> frames;
        qsizetype at = In.indexOf("\r\n\r\n");
        if (at < 0)
            return frames;
        at += 4;
        while (at + 2 <= In.size()) {
            const int opcode = In[at] & 0x0f;
            qint64 size = In[at + 1] & 0x7f;
            qsizetype head = 2;
            if (size == 127 || (size == 126 && at + 4 > In.size()))
                break; // not all there yet, or bigger than anything the screen sends
            if (size == 126) {
                size = (quint8(In[at + 2]) << 8) | quint8(In[at + 3]);
                head = 4;
            }
            if (at + head + size > In.size())
                break;
            frames.append({opcode, In.mid(at + head, size)});
            at += head + size;
        }
        return frames;
    }
    QTcpSocket Socket;
    QByteArray In;
};

} // namespace ScreenKit
