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

} // namespace ScreenKit
