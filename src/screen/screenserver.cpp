/*
 * Serves the waiting-room page and its WebSocket in two layers. TScreenListener keeps each TCP
 * connection in Connections with a phase, peeks at the request head, and either refuses it with a
 * bare status or hands the unread socket to the QHttpServer, counting connections and screens
 * against its limits. TScreenServer answers the fixed page routes, keeps an upgraded WebSocket
 * only when the listener names the TCP connection beneath it, and pushes the JSON of its
 * TScreenState. Housekeeping, meant to run once a second, drives the timeouts and the pings.
 */
#include "screen/screenserver.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

// What a browser may send on the socket: nothing counts, and nothing big is read.
constexpr quint64 MaxIncoming = 1024;

struct TPagePart {
    QString Path;
    QString Resource;
    QByteArray Type;
};

const TPagePart PageParts[] = {
    {u"/"_s, u":/screen/index.html"_s, "text/html; charset=utf-8"},
    {u"/screen.js"_s, u":/screen/screen.js"_s, "text/javascript; charset=utf-8"},
    {u"/screen.css"_s, u":/screen/screen.css"_s, "text/css; charset=utf-8"},
    {u"/screen.ttf"_s, u":/screen/screen.ttf"_s, "font/ttf"},
    {u"/icon.svg"_s, u":/screen/icon.svg"_s, "image/svg+xml"},
};
const QString SocketPath = u"/socket"_s;

// Splitting on LF leaves the CR at each line's end, which trimmed removes. The first line whose
// name matches case-insensitively wins, and a missing header gives an empty value.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Whether a browser's Origin names the host the request went to: a page of another site
// must not take a screen's slot.
bool SameHost(const QByteArray& origin, const QByteArray& host) {
    const QUrl from(QString::fromLatin1(origin), QUrl::StrictMode);
    const QUrl to(u"http://"_s + QString::fromLatin1(host), QUrl::StrictMode);
    const QString scheme = from.scheme();
    if (!from.isValid() || !to.isValid() || from.host().isEmpty() || to.host().isEmpty() ||
        (scheme != u"http"_s && scheme != u"https"_s))
        return false;
    return from.host() == to.host() &&
           from.port(scheme == u"https"_s ? 443 : 80) == to.port(scheme == u"https"_s ? 443 : 80);
}

} // namespace

TScreenListener::TScreenListener(QObject* parent) : QTcpServer(parent) {
    setMaxPendingConnections(Limits.Connections);
}

QHostAddress TScreenListener::Plain(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : address;
}

TScreenListener::TConnection* TScreenListener::Find(QTcpSocket* socket) {
    for (TConnection& c : Connections)
        if (c.Socket == socket)
            return &c;
    return nullptr;
}

// A socket deleted after its disconnect or an abort leaves its QPointer null, and only then is its
// entry removed.
void TScreenListener::Prune() {
    std::erase_if(Connections, [](const TConnection& c) { return c.Socket.isNull(); });
}

int TScreenListener::ConnectionCount() const {
    return Count({}, false);
}

int TScreenListener::Count(const QHostAddress& address, bool screens) const {
    int n = 0;
    for (const TConnection& c : Connections)
        n += !c.Socket.isNull() && (address.isNull() || c.Address == address) &&
                     (screens ? c.Phase == TPhase::Upgraded : c.Phase != TPhase::Closing)
                 ? 1
                 : 0;
    return n;
}

QTcpSocket* TScreenListener::Upgraded(const QHostAddress& address, quint16 port) const {
    const QHostAddress plain = Plain(address);
    for (const TConnection& c : Connections)
        if (c.Phase == TPhase::Upgraded && !c.Socket.isNull() && c.Address == plain &&
            c.Socket->peerPort() == port)
            return c.Socket;
    return nullptr;
}

void TScreenListener::Remember(const QHostAddress& address) {
    const QHostAddress plain = Plain(address);
    if (!plain.isNull() && Known.size() < MaxKnown && !Known.contains(plain))
        Known << plain;
}

bool TScreenListener::IsKnown(const QHostAddress& address) const {
    return Known.contains(Plain(address));
}

void TScreenListener::incomingConnection(qintptr descriptor) {
    Prune();
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Never more than a request head waits in memory.
    socket->setReadBufferSize(MaxHead + 1);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const QHostAddress address = Plain(socket->peerAddress());
    Connections.push_back({socket, TPhase::Head, 0, address});
    // The new connection is already in the list, so all includes it. With the defaults, an unknown
    // address is refused once all passes 480 and a known one once it passes 512. The Count below
    // also includes it, so the 33rd open connection from one address gets 429.
    const int all = int(Connections.size());
    if (all > Limits.Connections ||
        (all > Limits.Connections - Limits.Reserved && !IsKnown(address)))
        return Refuse(Connections.back(), "503 Service Unavailable");
    if (Count(address, false) > Limits.AddressConnections)
        return Refuse(Connections.back(), "429 Too Many Requests");
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Screen(socket); });
}

void TScreenListener::Screen(QTcpSocket* socket) {
    TConnection* c = Find(socket);
    if (!c || c->Phase != TPhase::Head)
        return;
    // Peeking leaves the head in the socket for the HTTP server; each readyRead re-examines
    // everything received so far, and the read buffer's extra byte shows a head past MaxHead.
    const QByteArray head = socket->peek(MaxHead + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxHead)
            Refuse(*c, "431 Request Header Fields Too Large");
        return;
    }
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    // The request line must be exactly method, target and version separated by single spaces, and
    // the target must start with a slash.
    if (line.size() != 3 || !line[2].startsWith("HTTP/1.") || !line[1].startsWith('/'))
        return Refuse(*c, "400 Bad Request");
    if (line[0] != "GET")
        return Refuse(*c, "405 Method Not Allowed");
    // A body or a second request behind the head: the page takes neither.
    if (socket->bytesAvailable() > end + 4)
        return Refuse(*c, "400 Bad Request");
    // The query, such as the queues filter, stays in the target that the HTTP server reads; only
    // the path is checked here.
    const qsizetype query = line[1].indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? line[1] : line[1].left(query));
    if (!Paths.contains(path))
        return Refuse(*c, "404 Not Found");
    const QByteArray fields = head.left(end);
    const bool upgrade =
        HeaderValue(fields, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    // An upgrade must ask for the socket path, and the socket path must be an upgrade, so a plain
    // GET of /socket is refused too.
    if (upgrade != (path == SocketPath))
        return Refuse(*c, "400 Bad Request");
    if (upgrade) {
        // Browsers always name the page that opens a socket; tools name none.
        const QByteArray origin = HeaderValue(fields, "Origin");
        if (!origin.isEmpty() && !SameHost(origin, HeaderValue(fields, "Host")))
            return Refuse(*c, "403 Forbidden");
        // Only earlier screens are counted, since this connection is still in the head phase,
        // hence >=. With the defaults an unknown address is refused at 224 screens and a known one
        // at 256.
        const int screens = Count({}, true);
        if (screens >= Limits.Screens ||
            (screens >= Limits.Screens - Limits.Reserved && !IsKnown(c->Address)))
            return Refuse(*c, "503 Service Unavailable");
        if (Count(c->Address, true) >= Limits.AddressScreens)
            return Refuse(*c, "429 Too Many Requests");
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    c->Phase = upgrade ? TPhase::Upgraded : TPhase::Answer;
    c->Rounds = 0;
    if (!upgrade)
        // One request per connection: it closes once the answer is out.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    // The head waits unread in the socket: the HTTP server takes it from there.
    const QPointer<QTcpSocket> guard(socket);
    // Handing the socket on lets the HTTP server take it, so the guard checks it still exists. The
    // head arrived before the HTTP server connected to readyRead, so the signal is raised again
    // for it to read what is already buffered.
    addPendingConnection(socket);
    emit newConnection();
    if (guard)
        emit guard->readyRead();
}

// The entry turns Closing, so it no longer counts against its address. disconnectFromHost closes
// once the reply is written; if the socket is still open on the second Housekeeping round, it is
// aborted.
void TScreenListener::Refuse(TConnection& c, const QByteArray& status) {
    ++Refused;
    c.Phase = TPhase::Closing;
    c.Rounds = 0;
    QTcpSocket* socket = c.Socket;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// Example at one call a second: a connection still sending its head is aborted on the 6th round
// and counted as refused, and one handed on is aborted after the 10th. Upgraded connections never
// time out here; the pings cover them.
void TScreenListener::Housekeeping() {
    Prune();
    for (TConnection& c : Connections) {
        ++c.Rounds;
        const bool late = (c.Phase == TPhase::Head && c.Rounds > HeadRounds) ||
                          (c.Phase == TPhase::Answer && c.Rounds > AnswerRounds) ||
                          (c.Phase == TPhase::Closing && c.Rounds > 1);
        if (!late)
            continue;
        if (c.Phase == TPhase::Head)
            ++Refused;
        c.Socket->abort();
        c.Socket->deleteLater();
    }
}

// Each resource is read once, at construction; a resource that cannot be opened is served as an
// empty body of its type.
TScreenServer::TScreenServer(QObject* parent)
    : QObject(parent), Http(std::make_unique<QHttpServer>()) {
    for (const TPagePart& part : PageParts) {
        QFile file(part.Resource);
        const QByteArray body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QByteArray type = part.Type;
        Http->route(part.Path, [body, type] { return QHttpServerResponse(type, body); });
    }
    // The socket's route answers nothing: the WebSocket takes the connection over.
    Http->route(SocketPath, [](QHttpServerResponder&&) {});
    // Added to every answer; Connection: close matches the listener's one request per connection.
    Http->afterRequest([](QHttpServerResponse&& response) {
        response.setHeader("Cache-Control", "no-cache");
        response.setHeader("X-Content-Type-Options", "nosniff");
        response.setHeader("Referrer-Policy", "no-referrer");
        response.setHeader("Content-Security-Policy",
                           "default-src 'self'; connect-src 'self'; frame-ancestors 'none'");
        response.setHeader("Connection", "close");
        return std::move(response);
    });
    connect(Http.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            &TScreenServer::OnWebSocket);
}

TScreenServer::~TScreenServer() {
    Close();
}

// A fresh listener replaces any earlier one. The limits are copied in only after listening
// succeeds, and later SetLimits calls reach the listener through Listener.
bool TScreenServer::Listen(const QHostAddress& address, quint16 port) {
    Close();
    auto* listener = new TScreenListener;
    for (const TPagePart& part : PageParts)
        listener->Paths << part.Path;
    listener->Paths << SocketPath;
    if (!listener->listen(address, port)) {
        delete listener;
        return false;
    }
    listener->Limits = ConnectionLimits;
    Http->bind(listener);
    Listener = listener;
    return true;
}

// Screens is emptied before the loop, and each socket is disconnected from this before its abort,
// so Drop cannot run against the vector being walked.
void TScreenServer::Close() {
    const std::vector<TScreen> screens = std::move(Screens);
    Screens.clear();
    for (const TScreen& s : screens) {
        s.Socket->disconnect(this);
        s.Socket->abort();
        delete s.Socket;
    }
    delete Listener.data();
}

bool TScreenServer::IsListening() const {
    return Listener && Listener->isListening();
}

quint16 TScreenServer::Port() const {
    return Listener ? Listener->serverPort() : 0;
}

int TScreenServer::ConnectionCount() const {
    return Listener ? Listener->ConnectionCount() : 0;
}

int TScreenServer::Refused() const {
    return Listener ? Listener->Refused : 0;
}

void TScreenServer::SetLimits(const TScreenListener::TLimits& limits) {
    ConnectionLimits = limits;
    if (Listener)
        Listener->Limits = limits;
}

qint64 TScreenServer::Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

void TScreenServer::OnWebSocket() {
    while (Http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = Http->nextPendingWebSocketConnection();
        if (!owned)
            break;
        QWebSocket* socket = owned.release();
        socket->setParent(this);
        // Pairing the socket with the listener's connection gives CheckUnsent the TCP write buffer
        // it measures.
        QTcpSocket* connection =
            Listener ? Listener->Upgraded(socket->peerAddress(), socket->peerPort()) : nullptr;
        if (!connection) {
            // Not one of the listener's: its output could not be bounded.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(MaxIncoming);
        socket->setMaxAllowedIncomingMessageSize(MaxIncoming);
        const QUrlQuery query(socket->requestUrl());
        const int filter = TScreenState::ParseFilter(query.queryItemValue(u"queues"_s));
        connect(socket, &QWebSocket::textMessageReceived, this, [this] { ++Ignored; });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this] { ++Ignored; });
        connect(socket, &QWebSocket::pong, this,
                [this, socket](quint64, const QByteArray& payload) { OnPong(socket, payload); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
        // What arrives is answered too (pongs to the browser's pings): checked after each read.
        connect(connection, &QTcpSocket::readyRead, this, [this, socket] {
            if (TScreen* s = Find(socket))
                CheckUnsent(*s);
        });
        Screens.push_back({socket,
                           connection,
                           TScreenListener::Plain(socket->peerAddress()),
                           filter,
                           0,
                           {},
                           false});
        // A screen of this run that was away gets the calls it missed, in order, then the
        // whole picture.
        bool known = false;
        const qint64 after = query.queryItemValue(u"after"_s).toLongLong(&known);
        // The reference stays valid through the sends below: Send can only mark the screen
        // closing, and nothing is added to Screens before the next pass.
        TScreen& s = Screens.back();
        // Calls are replayed only when after is a number and instance equals this model's, so a
        // page left open from another run gets just the state.
        if (known && query.queryItemValue(u"instance"_s) == Model.Instance())
            for (const TScreenState::TCall& call : Model.CallsAfter(after, filter))
                Send(s, QString::fromUtf8(TScreenState::CallJson(call, true)));
        Send(s, QString::fromUtf8(Model.StateJson(filter, Now(), BlinkMs)));
    }
}

TScreenServer::TScreen* TScreenServer::Find(QWebSocket* socket) {
    for (TScreen& s : Screens)
        if (s.Socket == socket)
            return &s;
    return nullptr;
}

void TScreenServer::OnPong(QWebSocket* socket, const QByteArray& payload) {
    TScreen* s = Find(socket);
    // A pong nobody asked for, or to an older ping, proves nothing about reading.
    if (!s || s->Ping.isEmpty() || payload != s->Ping)
        return;
    s->Ping.clear();
    s->Missed = 0;
    if (Listener)
        Listener->Remember(s->Address);
}

void TScreenServer::Send(TScreen& s, const QString& text) {
    if (s.Closing)
        return;
    s.Socket->sendTextMessage(text);
    CheckUnsent(s);
}

void TScreenServer::CheckUnsent(TScreen& s) {
    // The TCP buffer holds whatever the screen has not read, including pongs to its own pings;
    // past MaxUnsent, 256 KiB, the screen is shut.
    if (s.Closing || !s.Connection || s.Connection->bytesToWrite() <= MaxUnsent)
        return;
    ++Overfull;
    qInfo("Lobrana: screen at %s closed: it does not read what it is sent",
          qPrintable(s.Address.toString()));
    Shut(s);
}

void TScreenServer::Shut(TScreen& s) {
    // Later: the screen may be in the middle of a loop over the screens, or of its own read.
    s.Closing = true;
    // The queued abort emits disconnected, and Drop then erases the screen; until then, Closing
    // stops every send to it.
    QMetaObject::invokeMethod(s.Socket, &QWebSocket::abort, Qt::QueuedConnection);
}

// This runs from the socket's own disconnected signal, so the socket is deleted later rather than
// at once.
void TScreenServer::Drop(QWebSocket* socket) {
    std::erase_if(Screens, [socket](const TScreen& s) { return s.Socket == socket; });
    socket->disconnect(this);
    socket->deleteLater();
}

// A call goes to screens whose filter is 0 or shares a bit with its mask. Example: filter 6 gets
// calls of masks 2 and 4 but not 8.
QList<int> TScreenServer::Follow(const TStateUpdate& update) {
    const TScreenState::TChange change = Model.Apply(update);
    for (const TScreenState::TCall& call : change.Calls) {
        const QString message = QString::fromUtf8(TScreenState::CallJson(call, false));
        for (TScreen& s : Screens)
            if (s.Filter == 0 || (s.Filter & call.Mask))
                Send(s, message);
    }
    if (change.Shown || !change.Calls.isEmpty())
        PublishState();
    return change.Unlisted;
}

void TScreenServer::SetOpened(bool open) {
    if (Model.SetOpened(open))
        PublishState();
}

void TScreenServer::PublishState() {
    QHash<int, QString> texts; // one text per filter
    const qint64 now = Now();
    for (TScreen& s : Screens) {
        auto it = texts.find(s.Filter);
        // Example: ten screens with two filters build two texts, and all of them use the same now.
        if (it == texts.end())
            it = texts.insert(s.Filter, QString::fromUtf8(Model.StateJson(s.Filter, now, BlinkMs)));
        Send(s, *it);
    }
}

void TScreenServer::Housekeeping() {
    if (Listener)
        Listener->Housekeeping();
    if (++Rounds % PingRounds != 0)
        return;
    const QString clock = QString::fromUtf8(TScreenState::ClockJson(Now()));
    for (TScreen& s : Screens) {
        if (s.Closing)
            continue;
        // Missed counts the pings sent since the last matching pong. A silent screen is pinged at
        // rounds 5, 10 and 15 and shut at round 20, about 20 s at one call a second.
        if (++s.Missed > MissedPongs) {
            // It stopped answering: gone, or too slow to keep up.
            ++Silent;
            Shut(s);
            continue;
        }
        // A fresh payload each time: only a screen that read the ping can answer it.
        s.Ping = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        // The new payload replaces the one awaited, so a pong to an earlier ping no longer
        // matches.
        s.Socket->ping(s.Ping);
        Send(s, clock);
    }
}
