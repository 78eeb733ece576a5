/*
 * Connects a node to TCP in both roles through ILinkEvents callbacks. As a server it accepts
 * stations that pass TStationFilter and keeps one TPeer per connection id; as a client it holds
 * one connection to a server. Each incoming stream is cut into messages by a TLinkFramer (commands
 * from stations, states from the server), and a short tail timer flushes a message whose end only
 * a pause can settle. Station input is served in turns of MessagesPerTurn messages through queued
 * calls. A station that ends goes through Release, and the end is reported to the node.
 */
#include "link/tcplink.h"

#include "netaccess/stationfilter.h"

using namespace Qt::StringLiterals;

TTcpLink::TTcpLink(ILinkEvents* node, QObject* parent) : QObject(parent), Node(node) {
    connect(&Server, &QTcpServer::newConnection, this, &TTcpLink::OnNewConnection);
    ClientTail.setSingleShot(true);
    ClientTail.setInterval(TailWaitMs);
    connect(&ClientTail, &QTimer::timeout, this, [this] {
        if (!ClientFramer)
            return;
        QList<QByteArray> messages;
        ClientFramer->Flush(messages);
        if (!messages.isEmpty())
            Node->ClientSocketRead(messages);
    });
}

TTcpLink::~TTcpLink() {
    Node = nullptr;
    CloseAll();
}

bool TTcpLink::Listen(quint16 port) {
    Server.close();
    return Server.listen(QHostAddress::Any, port);
}

quint16 TTcpLink::ServerPort() const {
    return Server.serverPort();
}

void TTcpLink::OnNewConnection() {
    while (QTcpSocket* socket = Server.nextPendingConnection()) {
        // The allowed peers are read for each connection, so a change at the node applies to the
        // next accepted one; without a node the filter gets an empty text.
        TStationFilter filter(Node ? Node->AllowedPeers() : QString());
        if (!filter.Allows(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            if (Node)
                Node->ServerSocketRefused();
            continue;
        }
        // Ids only grow, so a stale timer or queued call for a dropped id finds nothing in
        // Stations and returns.
        int id = NextId++;
        TPeer& peer = Stations[id];
        peer.Socket = socket;
        peer.Framer = std::make_unique<TLinkFramer>(TLinkFramer::Commands);
        peer.TailTimer = new QTimer(socket);
        peer.TailTimer->setSingleShot(true);
        peer.TailTimer->setInterval(TailWaitMs);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // With a bounded read buffer, readAll returns at most ReadBufferSize bytes, and the rest
        // stays unread in the operating system, so one station cannot fill memory.
        socket->setReadBufferSize(ReadBufferSize);
        connect(peer.TailTimer, &QTimer::timeout, this, [this, id] {
            auto it = Stations.find(id);
            if (it == Stations.end() || it->second.Scheduled)
                return;
            QList<QByteArray> messages;
            it->second.Framer->Flush(messages);
            if (!messages.isEmpty() && Node)
                Node->ServerSocketClientRead(id, messages);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { OnStationRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { OnStationClosed(id); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, id](QAbstractSocket::SocketError error) {
                    // A peer that closes normally is served like a disconnect, so its last
                    // messages still reach the node; any other error drops it at once.
                    if (error == QAbstractSocket::RemoteHostClosedError)
                        OnStationClosed(id);
                    else
                        DropStation(id, true);
                });
        if (Node)
            Node->ServerSocketAccept(id);
    }
}

void TTcpLink::OnStationRead(int id) {
    auto it = Stations.find(id);
    // While a turn is queued, new bytes wait for that turn and are not read ahead of the messages
    // already waiting.
    if (it != Stations.end() && !it->second.Scheduled)
        ServeStation(id);
}

void TTcpLink::OnStationClosed(int id) {
    auto it = Stations.find(id);
    if (it == Stations.end())
        return;
    // What it sent before it closed still runs.
    it->second.Closed = true;
    if (!it->second.Scheduled)
        ServeStation(id);
}

// One turn for one peer: at most MessagesPerTurn messages go to the node; what is left is
// served on a later turn of the event loop.
void TTcpLink::ServeStation(int id) {
    auto it = Stations.find(id);
    if (it == Stations.end())
        return;
    TPeer& peer = it->second;
    peer.Scheduled = false;
    // Reads only when the previous batch is used up, so Waiting holds at most one read's messages
    // and later bytes stay in the socket; after an overflow nothing more is read.
    if (peer.Waiting.isEmpty() && !peer.Overflowed && peer.Socket->bytesAvailable() > 0) {
        // readAll takes no more than the bounded read buffer holds and lets the socket read on.
        if (peer.Framer->Feed(peer.Socket->readAll(), peer.Waiting) == TLinkFramer::Overflow)
            peer.Overflowed = true;
    }
    const QList<QByteArray> messages =
        peer.Waiting.first(std::min<qsizetype>(peer.Waiting.size(), MessagesPerTurn));
    peer.Waiting.remove(0, messages.size());
    if (!messages.isEmpty() && Node)
        Node->ServerSocketClientRead(id, messages);
    // The node may have closed the connection meanwhile.
    it = Stations.find(id);
    if (it == Stations.end())
        return;
    TPeer& rest = it->second;
    if (!rest.Waiting.isEmpty() || (!rest.Overflowed && rest.Socket->bytesAvailable() > 0)) {
        // The tail timer stops because a queued turn follows and checks the tail again at its end.
        rest.TailTimer->stop();
        rest.Scheduled = true;
        QMetaObject::invokeMethod(
            this, [this, id] { ServeStation(id); }, Qt::QueuedConnection);
        return;
    }
    // Overflow is acted on only after every message already cut has been delivered.
    if (rest.Overflowed) {
        DropStation(id, false);
        if (Node)
            Node->ServerSocketRefused();
        return;
    }
    if (rest.Closed) {
        // No more bytes come: a message whose end could not be told is whole as it stands.
        QList<QByteArray> tail;
        rest.Framer->Flush(tail);
        if (!tail.isEmpty() && Node)
            Node->ServerSocketClientRead(id, tail);
        DropStation(id, false);
        return;
    }
    // Only a connection left with an ambiguous rest keeps the tail timer running; a whole or empty
    // buffer stops it.
    if (rest.Framer->HasAmbiguousTail())
        rest.TailTimer->start();
    else
        rest.TailTimer->stop();
}

void TTcpLink::Release(TPeer& peer) {
    peer.TailTimer->stop();
    // Removing this link's slots first means the abort below starts no disconnect or error
    // handling for a peer already removed.
    peer.Socket->disconnect(this);
    peer.Socket->abort();
    // Later: this may run inside one of the socket's own signals.
    peer.Socket->deleteLater();
}

void TTcpLink::DropStation(int id, bool error) {
    auto it = Stations.find(id);
    if (it == Stations.end())
        return;
    // The peer is moved out and erased before Release and the callbacks, so any reentrant lookup
    // of the id fails.
    TPeer peer = std::move(it->second);
    Stations.erase(it);
    Release(peer);
    if (Node) {
        if (error)
            Node->ServerSocketClientError(id);
        else
            Node->ServerSocketClientClosed(id);
    }
}

void TTcpLink::SendToStations(const QByteArray& text) {
    // A peer that has gone reports it inside write() or flush() and is dropped there: walk a
    // copy of the ids and look each one up again.
    std::vector<int> ids;
    ids.reserve(Stations.size());
    for (const auto& entry : Stations)
        ids.push_back(entry.first);
    for (int id : ids)
        WriteToStation(id, text);
}

void TTcpLink::SendToStations(const QByteArray& text, const QByteArray& otherText,
                              const QString& stations) {
    const TStationFilter filter(stations, TStationFilter::Nobody);
    std::vector<int> ids;
    ids.reserve(Stations.size());
    for (const auto& entry : Stations)
        ids.push_back(entry.first);
    for (int id : ids) {
        auto it = Stations.find(id);
        if (it == Stations.end())
            continue;
        WriteToStation(id, filter.Allows(it->second.Socket->peerAddress()) ? text : otherText);
    }
}

QString TTcpLink::StationAddress(int connection) const {
    auto it = Stations.find(connection);
    if (it == Stations.end() || !it->second.Socket)
        return {};
    QHostAddress address = it->second.Socket->peerAddress();
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

bool TTcpLink::WriteToStation(int id, const QByteArray& text) {
    auto it = Stations.find(id);
    if (it == Stations.end())
        return false;
    QTcpSocket* socket = it->second.Socket;
    // Written at once: waiting for the event loop would wake it once per station.
    socket->write(text);
    socket->flush();
    // A station that stops reading must not make the server hold ever more data for it.
    if (Stations.count(id) && socket->bytesToWrite() > MaxUnsent) {
        DropStation(id, true);
        return false;
    }
    return Stations.count(id) != 0;
}

void TTcpLink::CloseStation(int connection) {
    auto it = Stations.find(connection);
    if (it == Stations.end())
        return;
    TPeer peer = std::move(it->second);
    Stations.erase(it);
    Release(peer);
    if (Node)
        Node->ServerSocketClientClosed(connection);
}

void TTcpLink::ResetClient() {
    ClientTail.stop();
    ClientFramer.reset();
    if (Client) {
        QTcpSocket* socket = Client;
        Client = nullptr;
        // Removing the slots before abort keeps the aborted socket from calling OnClientError or
        // OnClientDisconnected.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TTcpLink::Connect(const QString& address, quint16 port) {
    ResetClient();
    auto* socket = new QTcpSocket(this);
    Client = socket;
    ClientFramer = std::make_unique<TLinkFramer>(TLinkFramer::States);
    // ClientAttempt lets whichever of error and disconnect comes first report the end, while the
    // other returns early.
    ClientAttempt = true;
    // The generation lets the deferred disconnect in CloseClient tell whether a newer Connect has
    // replaced the socket.
    ++ClientGeneration;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(ReadBufferSize);
    connect(socket, &QTcpSocket::connected, this, [this] {
        if (Node)
            Node->ClientSocketConnect();
    });
    connect(socket, &QTcpSocket::readyRead, this, &TTcpLink::OnClientRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &TTcpLink::OnClientError);
    connect(socket, &QTcpSocket::disconnected, this, &TTcpLink::OnClientDisconnected);
    socket->connectToHost(address.trimmed().isEmpty() ? u"127.0.0.1"_s : address.trimmed(), port);
}

void TTcpLink::OnClientRead() {
    if (!Client || !ClientFramer)
        return;
    QList<QByteArray> messages;
    TLinkFramer::Result result = ClientFramer->Feed(Client->readAll(), messages);
    if (!messages.isEmpty() && Node)
        Node->ClientSocketRead(messages);
    // The node may have reset or replaced the client inside ClientSocketRead.
    if (!Client || !ClientFramer)
        return;
    if (result == TLinkFramer::Overflow) {
        // A server that sends a flood without any whole message is left; the station
        // reconnects.
        OnClientError();
        return;
    }
    if (ClientFramer->HasAmbiguousTail())
        ClientTail.start();
    else
        ClientTail.stop();
}

void TTcpLink::OnClientError() {
    // Returns when the end was already reported, so an error followed by a disconnect reaches the
    // node once.
    if (!ClientAttempt)
        return;
    ClientAttempt = false;
    ResetClient();
    if (Node) {
        Node->ClientSocketError();
        Node->ClientSocketDisconnect();
    }
}

void TTcpLink::OnClientDisconnected() {
    if (!ClientAttempt)
        return;
    ClientAttempt = false;
    ResetClient();
    if (Node)
        Node->ClientSocketDisconnect();
}

bool TTcpLink::SendToServer(const QByteArray& text) {
    // False while still connecting or after the end; true only means the bytes were handed to the
    // socket.
    if (!Client || Client->state() != QAbstractSocket::ConnectedState)
        return false;
    Client->write(text);
    Client->flush();
    return true;
}

void TTcpLink::CloseClient() {
    if (!Client)
        return;
    if (ClientAttempt) {
        // The disconnection event follows, as for a lost connection.
        int generation = ClientGeneration;
        // Reports only if no Connect started another client in between; OnClientDisconnected then
        // resets the aborted socket.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == ClientGeneration)
                OnClientDisconnected();
        });
        Client->disconnect(this);
        Client->abort();
        return;
    }
    ResetClient();
}

void TTcpLink::CloseAll() {
    Server.close();
    while (!Stations.empty())
        CloseStation(Stations.begin()->first);
    ClientAttempt = false;
    ResetClient();
}
