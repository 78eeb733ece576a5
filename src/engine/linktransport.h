#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the sockets of the computer link report, on the main thread: the connect node listens.
// Reads arrive as whole messages (a text split by the network is put together first).
class ILinkEvents {
public:
    virtual ~ILinkEvents() = default;
    // Which peers a server lets in, in the syntax of the allowed stations.
    virtual QString AllowedPeers() const = 0;
    // Server side.
    virtual void ServerSocketAccept(int connection) = 0;
    virtual void ServerSocketClientRead(int connection, const QList<QByteArray>& messages) = 0;
    virtual void ServerSocketClientError(int connection) = 0;
    virtual void ServerSocketClientClosed(int connection) = 0;
    // A peer that was refused (not allowed, or misbehaving) and closed.
    virtual void ServerSocketRefused() = 0;
    // Station side.
    virtual void ClientSocketConnect() = 0;
    virtual void ClientSocketRead(const QList<QByteArray>& messages) = 0;
    virtual void ClientSocketError() = 0;
    virtual void ClientSocketDisconnect() = 0;
};

// The sockets of the computer link, as the connect node drives them. What they hear goes back
// through the node's ILinkEvents.
class ILinkTransport {
public:
    virtual ~ILinkTransport() = default;
    // Server side. Listen returns false when the port cannot be opened.
    virtual bool Listen(quint16 port) = 0;
    virtual void SendToStations(const QByteArray& text) = 0;
    // A message with a secret: text to the stations whose address the list names (the syntax
    // of the allowed stations; empty names none), otherText to every other station.
    virtual void SendToStations(const QByteArray& text, const QByteArray& otherText,
                                const QString& stations) {
        Q_UNUSED(text);
        Q_UNUSED(stations);
        SendToStations(otherText);
    }
    virtual void CloseStation(int connection) = 0;
    virtual int StationCount() const = 0;
    // The station's network address ("192.168.1.20"); empty when unknown.
    virtual QString StationAddress(int connection) const {
        Q_UNUSED(connection);
        return {};
    }
    // Station side: connecting reports back through ClientSocketConnect or
    // ClientSocketError + ClientSocketDisconnect.
    virtual void Connect(const QString& address, quint16 port) = 0;
    // False when the text was dropped (not connected).
    virtual bool SendToServer(const QByteArray& text) = 0;
    virtual void CloseClient() = 0;
    virtual void CloseAll() = 0;
};
