#pragma once

#include "screen/screenstate.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

class QHttpServer;
class QWebSocket;

// Lets in the browsers of the waiting room, and nothing else: it reads each request's head
// (bounded in size and time) before the HTTP server sees it, refuses what is no plain request
// for the page cleanly, and hands on one request per connection. No address can take every
// slot: each has its share, and addresses whose screen has answered before keep a reserve
// that strangers cannot fill.
class TScreenListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int MaxHead = 8 * 1024;
    // Housekeeping rounds (one a second) a connection may take to send its request head, and
    // to be answered once handed on.
    static constexpr int HeadRounds = 5;
    static constexpr int AnswerRounds = 10;
    // Addresses remembered as screens' homes: the first ones of a run stay.
    static constexpr int MaxKnown = 64;

    struct TLimits {
        int Connections = 512;       // open connections in all
        int AddressConnections = 32; // open connections from one address
        int Screens = 256;           // screens in all
        int AddressScreens = 8;      // screens of one address
        int Reserved = 32;           // connections and screens kept for known addresses
    };

    explicit TScreenListener(QObject* parent = nullptr);
    // The paths the page consists of; every other path is refused.
    QStringList Paths;
    TLimits Limits;
    // Drops connections that took too long.
    void Housekeeping();
    int ConnectionCount() const;
    int Refused = 0;
    // The connection a screen's socket was upgraded from; null when there is none.
    QTcpSocket* Upgraded(const QHostAddress& address, quint16 port) const;
    // An address whose screen answered: it keeps the reserved slots from now on.
    void Remember(const QHostAddress& address);
    bool IsKnown(const QHostAddress& address) const;
    // IPv4 addresses in one form, whichever way they came.
    static QHostAddress Plain(const QHostAddress& address);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    enum class TPhase { Head, Answer, Upgraded, Closing };
    struct TConnection {
        QPointer<QTcpSocket> Socket;
        TPhase Phase = TPhase::Head;
        int Rounds = 0;
        QHostAddress Address;
    };
    TConnection* Find(QTcpSocket* socket);
    void Screen(QTcpSocket* socket);
    void Refuse(TConnection& c, const QByteArray& status);
    void Prune();
    // Live connections (of one phase, or not closing) from an address (null: from all).
    int Count(const QHostAddress& address, bool screens) const;
    std::vector<TConnection> Connections;
    QList<QHostAddress> Known;
};

// The waiting-room screen served to browsers: one page with its script, style and font, and a
// WebSocket that pushes the state and every call in order. Browsers send nothing that counts:
// whatever arrives on the socket is ignored, and only pongs to the server's own pings keep a
// screen. A screen that does not read what it is sent is closed once its unsent output passes
// MaxUnsent, so no browser can make the server hold more.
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
    // Screens closed because they did not read, or did not answer the pings.
    int Overfull = 0;
    int Silent = 0;
    // The limits on connections; they hold from the next connection on.
    void SetLimits(const TScreenListener::TLimits& limits);
    TScreenListener::TLimits Limits() const { return ConnectionLimits; }
    // Whether a screen from the address has answered in this run.
    bool Knows(const QHostAddress& address) const { return Listener && Listener->IsKnown(address); }

    // One distribution of the engine's state: the screens get what changed. Returns the queues
    // whose candidates are not known yet.
    QList<int> Follow(const TStateUpdate& update);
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
    // Output a screen may leave unread before it is closed.
    static constexpr qint64 MaxUnsent = 256 * 1024;

private:
    struct TScreen {
        QWebSocket* Socket = nullptr;
        // The connection beneath: its write buffer is what the screen left unread.
        QPointer<QTcpSocket> Connection;
        QHostAddress Address;
        int Filter = 0;
        int Missed = 0;
        // The payload of the ping awaiting its pong; empty when none is.
        QByteArray Ping;
        bool Closing = false;
    };
    void OnWebSocket();
    void OnPong(QWebSocket* socket, const QByteArray& payload);
    TScreen* Find(QWebSocket* socket);
    // Sends to a screen that is not closing, then closes it when too much waits unsent.
    void Send(TScreen& s, const QString& text);
    void CheckUnsent(TScreen& s);
    void Shut(TScreen& s);
    void Drop(QWebSocket* socket);
    void PublishState();
    static qint64 Now();

    TScreenState Model;
    std::unique_ptr<QHttpServer> Http;
    QPointer<TScreenListener> Listener;
    TScreenListener::TLimits ConnectionLimits;
    std::vector<TScreen> Screens;
    int BlinkMs = 15000;
    int Rounds = 0;
};
