#pragma once

#include "screen/screenstate.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <memory>
#include <vector>

class QHttpServer;
class QTcpSocket;
class QWebSocket;

// Lets in the browsers of the waiting room, and nothing else: it reads each request's head
// (bounded in size and time) before the HTTP server sees it, refuses what is no plain request
// for the page cleanly, and hands on one request per connection.
class TScreenListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int MaxHead = 8 * 1024;
    static constexpr int MaxConnections = 512;
    static constexpr int MaxScreens = 256;
    // Housekeeping rounds (one a second) a connection may take to send its request head, and
    // to be answered once handed on.
    static constexpr int HeadRounds = 5;
    static constexpr int AnswerRounds = 10;

    explicit TScreenListener(QObject* parent = nullptr);
    // The paths the page consists of; every other path is refused.
    QStringList Paths;
    // Drops connections that took too long.
    void Housekeeping();
    int ConnectionCount() const;
    int Refused = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    enum class TPhase { Head, Answer, Upgraded, Closing };
    struct TConnection {
        QPointer<QTcpSocket> Socket;
        TPhase Phase = TPhase::Head;
        int Rounds = 0;
    };
    TConnection* Find(QTcpSocket* socket);
    void Screen(QTcpSocket* socket);
    void Refuse(TConnection& c, const QByteArray& status);
    void Prune();
    std::vector<TConnection> Connections;
};

// The waiting-room screen served to browsers: one page with its script, style and font, and a
// WebSocket that pushes the state and every call in order. Browsers send nothing that counts:
// whatever arrives on the socket is ignored.
class TScreenServer : public QObject {
    Q_OBJECT
public:
    explicit TScreenServer(QObject* parent = nullptr);
    ~TScreenServer() override;

    // Listens on the address and port; false when it cannot.
    bool Listen(const QHostAddress& address, quint16 port);
    void Close();
    bool IsListening() const;
    quint16 Port() const;
    int ScreenCount() const { return int(Screens.size()); }
    int ConnectionCount() const;
    // Texts that browsers sent and that were ignored, and connections refused.
    int Ignored = 0;
    int Refused() const;

    // A text of state messages: the screens get what changed. Returns the queues whose
    // candidates are not known yet.
    QList<int> Feed(const QByteArray& text);
    void SetOpened(bool open);
    // How long a newly called number blinks.
    void SetBlinkMs(int ms) { BlinkMs = ms; }
    const TScreenState& State() const { return Model; }

    // Once a second: the clock to every screen, a ping, and the connections that are gone
    // or too slow are dropped.
    void Housekeeping();

    static constexpr int PingRounds = 5;
    // Pings a screen may leave unanswered before it is dropped.
    static constexpr int MissedPongs = 3;

private:
    struct TScreen {
        QWebSocket* Socket = nullptr;
        int Filter = 0;
        int Missed = 0;
    };
    void OnWebSocket();
    void Drop(QWebSocket* socket);
    void PublishState();
    static qint64 Now();

    TScreenState Model;
    std::unique_ptr<QHttpServer> Http;
    QPointer<TScreenListener> Listener;
    std::vector<TScreen> Screens;
    int BlinkMs = 15000;
    int Rounds = 0;
};
