/*
 * Runs the link between computers in one of three roles: stand-alone, server or station. Load
 * reads the registry settings, and a change of role goes through ApplyType, which sets the
 * caption, rebuilds the children and either listens, connects or closes the sockets. Tick counts
 * the tree's timer ticks and compares them with LastEvent and LastRead to send keep-alives, close
 * silent connections, retry the server and animate the searching picture. The transport calls the
 * ServerSocket and ClientSocket methods back: on a server, received commands go to the local
 * engine, and on a station, received texts go to the operator side. Distribute delivers a text
 * locally, to the state listeners and, on a server, to the stations.
 */
#include "engine/connectnode.h"

#include "engine/engineports.h"
#include "engine/linktransport.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;

namespace {

// These are counts of Tick calls. On a server, a keep-alive goes out once more than 30 ticks have
// passed since the last event.
constexpr int kKeepAliveTicks = 30;
// A station connection with no read for more than 50 ticks is closed. On a station, the server
// connection is closed after the same silence.
constexpr int kSilenceTicks = 50;
// After ServerNotFound, the next attempt starts after more than 10 ticks.
constexpr int kRetryTicks = 10;
// A connection attempt that the network drops silently would wait for the system to give up
// (minutes); it is abandoned after this and retried as after a refusal.
constexpr int kConnectTicks = 50;
// Tree pictures: one per link state, ten for the cycling "searching" picture.
constexpr int kStatePicture = 10;
constexpr int kSearchPicture = 20;

// Only an exact match counts; a message with more in it is treated as a command.
bool IsKeepAlive(const QByteArray& message) {
    return message == "*pW";
}

} // namespace

TConnectNode::TConnectNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Propojení"_s;
    TitleText = u"propojení počítačů"_s;
    KeyName = u"Connect"_s;
    EditorClass = u"TSetupConnect"_s;
    Editable = true;
    ImageIndex = kStatePicture;
    // Without a transport class, no transport exists, and every transport call below checks for
    // one.
    if (tree->LinkTransportClass)
        Transport = tree->LinkTransportClass(this);
}

TConnectNode::~TConnectNode() {
    // The sockets are closed while the transport still exists.
    CloseSockets();
    Transport.reset();
}

void TConnectNode::CreateFixedChildren() {
    ApplyServerChildren();
}

void TConnectNode::ApplyServerChildren() {
    // The server children are this node's only children.
    if (ComputerType == Station) {
        while (ChildCount() > 0)
            Tree()->RemoveNode(Child(ChildCount() - 1), false);
    } else if (ChildCount() == 0) {
        for (const TNodeClass& cls : Tree()->ServerChildClasses)
            cls(Tree(), this);
    }
}

void TConnectNode::SetTransport(std::unique_ptr<ILinkTransport> transport) {
    CloseSockets();
    Transport = std::move(transport);
}

// The node counts as empty when the key is missing or has no ComputerType value.
bool TConnectNode::IsEmpty() const {
    TRegistry reg;
    return !reg.OpenKey(KeyPath(), false) || !reg.ValueExists(u"ComputerType"_s);
}

void TConnectNode::Load(TRegistry& key) {
    IPAddress = key.ReadString(u"IPAddress"_s, IPAddress);
    Port = key.ReadInteger(u"Port"_s, Port);
    AllowedStations = key.ReadString(u"AllowedStations"_s, AllowedStations);
    // The old value is kept to tell whether the camera stations changed.
    const QString cameraStations = CameraStations;
    CameraStations = key.ReadString(u"CameraStations"_s, CameraStations);
    // Stations let in or out of the camera's login learn it, or lose it, at once.
    if (!Loading && CameraStations != cameraStations)
        Tree()->Ports().Cameras().SendStates();
    // A port outside 1-65535 falls back to 4097, which also keeps the quint16 casts below exact.
    if (Port <= 0 || Port > 65535)
        Port = 4097;
    // A type outside 0-2 falls back to 0.
    int type = key.ReadInteger(u"ComputerType"_s, ComputerType);
    if (type < 0 || type > 2)
        type = 0;
    if (Loading) {
        // The tree is still being built: the type is applied once it stands.
        ComputerType = type;
        Loading = false;
        return;
    }
    SetComputerType(type);
}

QString TConnectNode::LinkStateText(int state) {
    switch (state) {
    case Starting:
        return u"Startuji"_s;
    case Searching:
        return u"Hledám server"_s;
    case Connected:
        return u"Připojeno"_s;
    case ServerNotFound:
        return u"Server nenalezen"_s;
    case PortFailed:
        return u"Port nelze otevřít"_s;
    case ServerRunning:
        return u"Server spuštěn"_s;
    case Stopping:
        return u"Zastavuji"_s;
    default:
        return {};
    }
}

void TConnectNode::ResetCounters() {
    ReceivedCount = SentCount = KeepAliveCount = ErrorCount = 0;
}

void TConnectNode::SetComputerType(int type) {
    // Setting the same type again reapplies nothing. Before the tree is loaded, the type is only
    // stored.
    if (type == ComputerType)
        return;
    ComputerType = type;
    if (!Tree()->IsLoaded)
        return;
    ApplyType();
}

// Each role passes through Starting and ends in its own state: Single for stand-alone,
// ServerRunning or PortFailed for a server, and Searching for a station.
void TConnectNode::ApplyType() {
    if (ComputerType < 0 || ComputerType > 2)
        return;
    if (IOperatorSide* op = Tree()->Operator)
        op->MarkRunning();
    switch (ComputerType) {
    case StandAlone:
        Caption = u"Počítač systému Lobrana"_s;
        NotifyChanged();
        ChangeLinkState(Starting);
        Tree()->ApplyStationShape(false);
        ApplyServerChildren();
        Tree()->ResumeTimer();
        CloseSockets();
        ChangeLinkState(Single);
        break;
    case Server:
        Caption = u"Server systému Lobrana"_s;
        NotifyChanged();
        ChangeLinkState(Starting);
        Tree()->ApplyStationShape(false);
        ApplyServerChildren();
        Tree()->ResumeTimer();
        ResetCounters();
        CloseSockets();
        StartListening();
        break;
    case Station:
        Caption = u"Stanice systému Lobrana"_s;
        NotifyChanged();
        WasConnected = false;
        ChangeLinkState(Starting);
        if (IOperatorSide* op = Tree()->Operator)
            op->SetDevicesState(2);
        // The station stops the timer while it reshapes the tree, and resumes it only after
        // connecting has started.
        Tree()->Timer().stop();
        Tree()->ApplyStationShape(true);
        ApplyServerChildren();
        ResetCounters();
        CloseSockets();
        StartConnecting();
        Tree()->ResumeTimer();
        break;
    }
}

void TConnectNode::StartListening() {
    if (!Tree()->IsLoaded)
        return;
    if (!Transport || !Transport->Listen(quint16(Port))) {
        ChangeLinkState(PortFailed);
        return;
    }
    ServerSocketListen();
}

void TConnectNode::StartConnecting() {
    LastEvent = Ticks;
    ChangeLinkState(Searching);
    if (Transport)
        Transport->Connect(IPAddress, quint16(Port));
}

// Nothing happens when the state is unchanged, so the operator side is told only of real changes.
void TConnectNode::ChangeLinkState(int state) {
    if (state == LinkState)
        return;
    LinkState = state;
    // The searching picture continues from the current PictureStep rather than restarting.
    ShowImage(state == Searching ? kSearchPicture + PictureStep : kStatePicture + state);
    if (IOperatorSide* op = Tree()->Operator)
        op->SetLinkState(state);
}

void TConnectNode::Tick() {
    TSetupNode::Tick();
    if (ComputerType == Server) {
        if (LinkState == ServerRunning && Ticks - LastEvent > kKeepAliveTicks) {
            LastEvent = Ticks;
            Distribute("*pW");
        }
        // The keys are copied first, because entries are removed inside the loop.
        const QList<int> connections = LastRead.keys();
        for (int c : connections)
            if (Ticks - LastRead.value(c) > kSilenceTicks) {
                LastRead.remove(c);
                if (Transport)
                    Transport->CloseStation(c);
            }
    } else if (ComputerType == Station) {
        // Only one branch runs per tick. A give-up in Searching closes the client; the disconnect
        // callback then sets ServerNotFound and stamps LastEvent, so the retry follows more than
        // 10 ticks later.
        if (LinkState == ServerNotFound && Ticks - LastEvent > kRetryTicks) {
            StartConnecting();
        } else if (LinkState == Searching && Ticks - LastEvent > kConnectTicks) {
            // The disconnection event follows and the next attempt a second later.
            LastEvent = Ticks;
            ++ErrorCount;
            if (Transport)
                Transport->CloseClient();
        } else if (LinkState == Connected && Ticks - LastEvent > kSilenceTicks) {
            if (Transport)
                Transport->CloseClient();
        }
    }
    if (ComputerType == Server || ComputerType == Station) {
        // On every second tick the picture steps through its 10 frames.
        if (LinkState == Searching && Ticks % 2 == 0) {
            PictureStep = (PictureStep + 1) % 10;
            ShowImage(kSearchPicture + PictureStep);
        }
        if (Ticks % 10 == 0 && OnRefresh)
            OnRefresh();
    }
}

void TConnectNode::SendToEngine(const QByteArray& text) {
    if (ComputerType == Station) {
        // A text sent while not connected is dropped.
        if (Transport && Transport->SendToServer(text) && !text.contains("*pW"))
            ++SentCount;
        return;
    }
    // A stand-alone computer or a server executes the text in its own engine.
    Tree()->ExecuteLocally(text);
}

void TConnectNode::AddStateListener(std::weak_ptr<TStateListener> listener) {
    StateListeners.push_back(std::move(listener));
}

void TConnectNode::AddStateFollower(std::weak_ptr<TStateFollower> follower) {
    StateFollowers.push_back(std::move(follower));
}

void TConnectNode::Follow(const TStateUpdate& update) {
    // Expired followers are removed first, so the list does not grow with dead entries.
    std::erase_if(StateFollowers, [](const auto& f) { return f.expired(); });
    // A copy: a follower may add another while it runs.
    const auto followers = StateFollowers;
    for (const auto& weak : followers)
        if (const std::shared_ptr<TStateFollower> follower = weak.lock())
            (*follower)(update);
}

void TConnectNode::Distribute(const QByteArray& text) {
    Spread(text, text, false);
}

void TConnectNode::Distribute(const QByteArray& text, const QByteArray& withoutSecret) {
    Spread(text, withoutSecret, true);
}

void TConnectNode::Spread(const QByteArray& text, const QByteArray& withoutSecret, bool secret) {
    // A keep-alive never reaches the local operator side or the listeners, only the stations.
    // Listeners always get the text without the secret.
    if (text != "*pW") {
        Tree()->DeliverToOperator(text);
        std::erase_if(StateListeners, [](const auto& l) { return l.expired(); });
        // A copy: a listener may add another while it runs.
        const auto listeners = StateListeners;
        for (const auto& weak : listeners)
            if (const std::shared_ptr<TStateListener> listener = weak.lock())
                (*listener)(withoutSecret);
    }
    if (ComputerType == Server && Tree()->IsLoaded && Transport) {
        int stations = Transport->StationCount();
        // With a secret, both texts and the CameraStations list go to the transport, which decides
        // who gets which.
        if (stations > 0 && secret)
            Transport->SendToStations(text, withoutSecret, CameraStations);
        else if (stations > 0)
            Transport->SendToStations(text);
        // SentCount grows by the number of stations for each text, keep-alives excepted.
        if (text != "*pW")
            SentCount += stations;
    }
}

void TConnectNode::StopStations() {
    // Only a loaded server sends "*pS".
    if (ComputerType == Server && Tree()->IsLoaded)
        Distribute("*pS");
}

void TConnectNode::CloseSockets() {
    LastRead.clear();
    if (Transport)
        Transport->CloseAll();
}

int TConnectNode::StationCount() const {
    return ComputerType == Server && Transport ? Transport->StationCount() : 0;
}

void TConnectNode::ServerSocketListen() {
    LastEvent = Ticks;
    ChangeLinkState(ServerRunning);
}

void TConnectNode::ServerSocketAccept(int connection) {
    // Stamped when accepted: a slow first message does not get the connection closed.
    LastRead.insert(connection, Ticks);
}

void TConnectNode::ServerSocketClientRead(int connection, const QList<QByteArray>& messages) {
    // Every read restamps the connection, keep-alives included. ReceivedCount counts reads that
    // carry commands, not the commands themselves.
    LastRead.insert(connection, Ticks);
    QList<QByteArray> commands;
    for (const QByteArray& m : messages) {
        if (IsKeepAlive(m))
            ++KeepAliveCount;
        else
            commands.append(m);
    }
    if (commands.isEmpty())
        return;
    ++ReceivedCount;
    // Cut by the link already: the engine reads them as they are, knowing which station sent
    // them.
    Tree()->CommandOrigin = Transport ? Transport->StationAddress(connection) : QString();
    Tree()->ExecuteLocally(commands);
    Tree()->CommandOrigin.clear();
}

void TConnectNode::ServerSocketClientError(int connection) {
    LastRead.remove(connection);
    if (Transport)
        Transport->CloseStation(connection);
    ++ErrorCount;
}

void TConnectNode::ServerSocketClientClosed(int connection) {
    LastRead.remove(connection);
}

void TConnectNode::ServerSocketRefused() {
    ++ErrorCount;
}

void TConnectNode::ClientSocketConnect() {
    // A connection that completes after the attempt was given up is closed again.
    if (LinkState != Searching) {
        if (Transport)
            Transport->CloseClient();
        if (IOperatorSide* op = Tree()->Operator)
            op->RestoreWindows(false);
        return;
    }
    LastEvent = Ticks;
    ChangeLinkState(Connected);
    // The full state is requested at once, and RestoreWindows is told whether this is a
    // reconnection.
    RequestFullState();
    if (IOperatorSide* op = Tree()->Operator)
        op->RestoreWindows(WasConnected);
    WasConnected = true;
}

void TConnectNode::ClientSocketRead(const QList<QByteArray>& messages) {
    // Any message restamps the link. Each read that holds keep-alives is answered with a single
    // keep-alive, and the other messages are joined into one text for the operator side.
    LastEvent = Ticks;
    QByteArray rest;
    bool keepAlive = false;
    for (const QByteArray& m : messages) {
        if (IsKeepAlive(m)) {
            ++KeepAliveCount;
            keepAlive = true;
        } else {
            rest += m;
        }
    }
    if (keepAlive && Transport)
        Transport->SendToServer("*pW");
    if (rest.isEmpty())
        return;
    ++ReceivedCount;
    Tree()->DeliverToOperator(rest);
}

void TConnectNode::ClientSocketError() {
    if (Transport)
        Transport->CloseClient();
    // Errors count only while connecting, connected or retrying.
    if (LinkState == Searching || LinkState == Connected || LinkState == ServerNotFound)
        ++ErrorCount;
}

void TConnectNode::ClientSocketDisconnect() {
    // A disconnect outside Searching or Connected is ignored. For one at tick 100, the retry in
    // Tick starts at tick 111, the first tick with Ticks - LastEvent > 10.
    if (LinkState != Searching && LinkState != Connected)
        return;
    if (IOperatorSide* op = Tree()->Operator)
        op->HideWindows();
    ChangeLinkState(ServerNotFound);
    LastEvent = Ticks;
}
