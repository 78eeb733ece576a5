#include "screen/screenserver.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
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

QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

TScreenListener::TScreenListener(QObject* parent) : QTcpServer(parent) {
    setMaxPendingConnections(MaxConnections);
}

TScreenListener::TConnection* TScreenListener::Find(QTcpSocket* socket) {
    for (TConnection& c : Connections)
        if (c.Socket == socket)
            return &c;
    return nullptr;
}

void TScreenListener::Prune() {
    std::erase_if(Connections, [](const TConnection& c) { return c.Socket.isNull(); });
}

int TScreenListener::ConnectionCount() const {
    int n = 0;
    for (const TConnection& c : Connections)
        n += c.Socket.isNull() ? 0 : 1;
    return n;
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
    Connections.push_back({socket, TPhase::Head, 0});
    if (int(Connections.size()) > MaxConnections) {
        Refuse(Connections.back(), "503 Service Unavailable");
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Screen(socket); });
}

void TScreenListener::Screen(QTcpSocket* socket) {
    TConnection* c = Find(socket);
    if (!c || c->Phase != TPhase::Head)
        return;
    const QByteArray head = socket->peek(MaxHead + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxHead)
            Refuse(*c, "431 Request Header Fields Too Large");
        return;
    }
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    if (line.size() != 3 || !line[2].startsWith("HTTP/1.") || !line[1].startsWith('/'))
        return Refuse(*c, "400 Bad Request");
    if (line[0] != "GET")
        return Refuse(*c, "405 Method Not Allowed");
    // A body or a second request behind the head: the page takes neither.
    if (socket->bytesAvailable() > end + 4)
        return Refuse(*c, "400 Bad Request");
    const qsizetype query = line[1].indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? line[1] : line[1].left(query));
    if (!Paths.contains(path))
        return Refuse(*c, "404 Not Found");
    const bool upgrade =
        HeaderValue(head.left(end), "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (upgrade != (path == SocketPath))
        return Refuse(*c, "400 Bad Request");
    if (upgrade) {
        int screens = 0;
        for (const TConnection& other : Connections)
            screens += other.Phase == TPhase::Upgraded && !other.Socket.isNull() ? 1 : 0;
        if (screens >= MaxScreens)
            return Refuse(*c, "503 Service Unavailable");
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
    addPendingConnection(socket);
    emit newConnection();
    if (guard)
        emit guard->readyRead();
}

void TScreenListener::Refuse(TConnection& c, const QByteArray& status) {
    ++Refused;
    c.Phase = TPhase::Closing;
    c.Rounds = 0;
    QTcpSocket* socket = c.Socket;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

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
    Http->bind(listener);
    Listener = listener;
    return true;
}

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
        socket->setMaxAllowedIncomingFrameSize(MaxIncoming);
        socket->setMaxAllowedIncomingMessageSize(MaxIncoming);
        const QUrlQuery query(socket->requestUrl());
        const int filter = TScreenState::ParseFilter(query.queryItemValue(u"queues"_s));
        connect(socket, &QWebSocket::textMessageReceived, this, [this] { ++Ignored; });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this] { ++Ignored; });
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            for (TScreen& s : Screens)
                if (s.Socket == socket)
                    s.Missed = 0;
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
        Screens.push_back({socket, filter, 0});
        // A screen of this run that was away gets the calls it missed, in order, then the
        // whole picture.
        bool known = false;
        const qint64 after = query.queryItemValue(u"after"_s).toLongLong(&known);
        if (known && query.queryItemValue(u"instance"_s) == Model.Instance())
            for (const TScreenState::TCall& call : Model.CallsAfter(after, filter))
                socket->sendTextMessage(QString::fromUtf8(TScreenState::CallJson(call, true)));
        socket->sendTextMessage(QString::fromUtf8(Model.StateJson(filter, Now(), BlinkMs)));
    }
}

void TScreenServer::Drop(QWebSocket* socket) {
    std::erase_if(Screens, [socket](const TScreen& s) { return s.Socket == socket; });
    socket->disconnect(this);
    socket->deleteLater();
}

QList<int> TScreenServer::Feed(const QByteArray& text) {
    const TScreenState::TChange change = Model.Feed(text);
    for (const TScreenState::TCall& call : change.Calls) {
        const QString message = QString::fromUtf8(TScreenState::CallJson(call, false));
        for (const TScreen& s : Screens)
            if (s.Filter == 0 || (s.Filter & call.Mask))
                s.Socket->sendTextMessage(message);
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
    for (const TScreen& s : Screens) {
        auto it = texts.find(s.Filter);
        if (it == texts.end())
            it = texts.insert(s.Filter, QString::fromUtf8(Model.StateJson(s.Filter, now, BlinkMs)));
        s.Socket->sendTextMessage(*it);
    }
}

void TScreenServer::Housekeeping() {
    if (Listener)
        Listener->Housekeeping();
    if (++Rounds % PingRounds != 0)
        return;
    const QString clock = QString::fromUtf8(TScreenState::ClockJson(Now()));
    const std::vector<TScreen> screens = Screens;
    for (const TScreen& s : screens) {
        TScreen* live = nullptr;
        for (TScreen& l : Screens)
            live = l.Socket == s.Socket ? &l : live;
        if (!live)
            continue;
        if (++live->Missed > MissedPongs) {
            // It stopped answering: gone, or too slow to keep up.
            live->Socket->abort();
            continue;
        }
        live->Socket->ping();
        live->Socket->sendTextMessage(clock);
    }
}
