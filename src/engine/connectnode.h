#pragma once

#include "engine/linktransport.h"
#include "engine/setupnode.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// "Propojení": how this computer takes part in the waiting room, and the link that moves
// station messages between the operator side and the engine: within this program, or between
// a server and its stations over TCP with a keep-alive.
struct TStateUpdate;

class TConnectNode : public TSetupNode, public ILinkEvents {
public:
    enum ComputerTypes { StandAlone = 0, Server = 1, Station = 2, NoType = 3 };
    enum LinkStates {
        Starting = 0,
        Searching = 1,
        Connected = 2,
        ServerNotFound = 3,
        PortFailed = 4,
        ServerRunning = 5,
        Stopping = 6,
        Single = 7
    };

    TConnectNode(TSetupTree* tree, TSetupNode* parent);
    ~TConnectNode() override;
    QString ClassName() const override { return QStringLiteral("TConnectNode"); }
    bool IsEmpty() const override;
    void Load(TRegistry& key) override;
    void Tick() override;

    // The sockets; none keeps this computer stand-alone in effect.
    void SetTransport(std::unique_ptr<ILinkTransport> transport);
    ILinkTransport* LinkTransport() const { return Transport.get(); }

    void SetComputerType(int type);
    void ChangeLinkState(int state);
    // Every operator command: to the server on a station, else cut and executed here.
    void SendToEngine(const QByteArray& text);
    // Every engine message: to this program's operator side and, on a server, to every station.
    void Distribute(const QByteArray& text);
    // An engine message with a secret (the camera's password): text to this program's operator
    // side and to the stations CameraStations names; withoutSecret to every other station and
    // to the state listeners.
    void Distribute(const QByteArray& text, const QByteArray& withoutSecret);
    // Follows every engine message that Distribute hands on, keep-alives aside, as a station
    // would (the waiting-room screen). The listener is held weakly: it ends when its owner
    // drops it.
    using TStateListener = std::function<void(const QByteArray&)>;
    void AddStateListener(std::weak_ptr<TStateListener> listener);
    // Follows the same state typed (the waiting-room screen), held weakly as the listeners.
    using TStateFollower = std::function<void(const TStateUpdate&)>;
    void AddStateFollower(std::weak_ptr<TStateFollower> follower);
    void Follow(const TStateUpdate& update);
    void RequestFullState() { SendToEngine("*pX"); }
    void RequestQueueStates() { SendToEngine("*pF"); }
    void StopStations();
    void CloseSockets();
    static QString LinkStateText(int state);

    // Socket events.
    void ServerSocketListen();
    QString AllowedPeers() const override { return AllowedStations; }
    void ServerSocketAccept(int connection) override;
    void ServerSocketClientRead(int connection, const QList<QByteArray>& messages) override;
    void ServerSocketClientError(int connection) override;
    void ServerSocketClientClosed(int connection) override;
    void ServerSocketRefused() override;
    void ClientSocketConnect() override;
    void ClientSocketRead(const QList<QByteArray>& messages) override;
    void ClientSocketError() override;
    void ClientSocketDisconnect() override;

    int StationCount() const;

    QString IPAddress;
    int Port = 4097;
    // Which peers a server lets in (empty: loopback and the private ranges).
    QString AllowedStations;
    // Which of them may see the camera, with its password, in the same syntax (empty: none).
    QString CameraStations;
    int ComputerType = 0;
    int LinkState = 0;
    int ReceivedCount = 0;
    int SentCount = 0;
    int KeepAliveCount = 0;
    int ErrorCount = 0;
    int LastEvent = 0;
    bool WasConnected = false;
    // Called every second while the node's editor page is shown.
    std::function<void()> OnRefresh;

    // The server children (run by Create after the node is attached).
    void CreateFixedChildren() override;

private:
    void ApplyType();
    void Spread(const QByteArray& text, const QByteArray& withoutSecret, bool secret);
    void ApplyServerChildren();
    void ResetCounters();
    void StartListening();
    void StartConnecting();
    bool Loading = true;
    std::unique_ptr<ILinkTransport> Transport;
    QHash<int, int> LastRead; // connection -> tick of its last read
    std::vector<std::weak_ptr<TStateListener>> StateListeners;
    std::vector<std::weak_ptr<TStateFollower>> StateFollowers;
    int PictureStep = 0;
};
