#pragma once

#include "engine/linktransport.h"
#include "link/linkframer.h"

#include <QHostAddress>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>

// The sockets of the computer link on TCP: a server socket with its station connections and a
// client socket towards the server. Every event goes to the listener (the connect node) on the
// main thread.
class TTcpLink : public QObject, public ILinkTransport {
    Q_OBJECT
public:
    explicit TTcpLink(ILinkEvents* node, QObject* parent = nullptr);
    ~TTcpLink() override;

    bool Listen(quint16 port) override;
    void SendToStations(const QByteArray& text) override;
    void SendToStations(const QByteArray& text, const QByteArray& otherText,
                        const QString& stations) override;
    void CloseStation(int connection) override;
    int StationCount() const override { return int(Stations.size()); }
    QString StationAddress(int connection) const override;
    void Connect(const QString& address, quint16 port) override;
    bool SendToServer(const QByteArray& text) override;
    void CloseClient() override;
    void CloseAll() override;

    quint16 ServerPort() const;
    // A station connection whose peer stops reading is dropped once this much waits unsent.
    static constexpr qint64 MaxUnsent = 4 * 1024 * 1024;
    // How long a message whose end cannot yet be told waits for more bytes.
    static constexpr int TailWaitMs = 40;
    // What one peer may cost per turn of the event loop: the bytes taken from the network (the
    // rest waits in the kernel, which slows the sender down) and the messages handed on. The
    // rest follows on later turns, so other peers, the timer and the operators keep running.
    static constexpr qint64 ReadBufferSize = 64 * 1024;
    static constexpr int MessagesPerTurn = 32;

private:
    struct TPeer {
        QTcpSocket* Socket = nullptr;
        std::unique_ptr<TLinkFramer> Framer;
        QTimer* TailTimer = nullptr; // a child of the socket, which goes with deleteLater
        QList<QByteArray> Waiting;   // whole messages not yet handed on
        bool Scheduled = false;      // a later turn will serve this peer
        bool Closed = false;         // the peer closed: dropped once what it sent is served
        bool Overflowed = false; // it sent too much without a whole message: dropped once served
    };
    void OnNewConnection();
    void OnStationRead(int id);
    void OnStationClosed(int id);
    void ServeStation(int id);
    void Release(TPeer& peer);
    void OnClientRead();
    void OnClientError();
    void OnClientDisconnected();
    void DropStation(int id, bool error);
    // Writes to one station; false when it was dropped (gone, or too much waits unsent).
    bool WriteToStation(int id, const QByteArray& text);
    void ResetClient();

    ILinkEvents* Node;
    QTcpServer Server;
    std::map<int, TPeer> Stations;
    int NextId = 1;
    QPointer<QTcpSocket> Client;
    std::unique_ptr<TLinkFramer> ClientFramer;
    QTimer ClientTail;
    bool ClientAttempt = false; // a connection attempt or connection is under way
    int ClientGeneration = 0;
};
