// The computer link over real loopback sockets: a server tree and station trees in one
// process, each with its own configuration, time driven by ticks.

#include "support/testenv.h"

#include "app/wiring.h"
#include "engine/buttonsnode.h"
#include "engine/connectnode.h"
#include "engine/operatorside.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "link/tcplink.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class TFakeOperator : public IOperatorSide {
public:
    QList<QByteArray> Received;
    QList<int> States;
    int Hidden = 0;
    QList<bool> Restored;
    void ReceiveMessage(const QByteArray& text) override { Received << text; }
    void SetLinkState(int state) override { States << state; }
    void SetDevicesState(int) override {}
    void HideWindows() override { ++Hidden; }
    void RestoreWindows(bool wasConnected) override { Restored << wasConnected; }
    void MarkRunning() override {}
    void QuitIfStation() override {}
};

// One computer: its own configuration name, tree, operator side and engine log.
struct TComputer {
    TComputer(const QString& config, int type, quint16 port, const QString& allowed = {},
              bool realEngine = false) {
        SetConfigurationName(config);
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, type);
        reg.WriteInteger(u"Port"_s, port);
        reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
        if (!allowed.isEmpty())
            reg.WriteString(u"AllowedStations"_s, allowed);
        RegisterSubsystems(Tree);
        Tree.Operator = &Operator;
        if (!realEngine)
            Tree.EngineSink = [this](const QByteArray& t) { Engine << t; };
        Tree.Start();
        Tree.Timer().stop(); // the test ticks
        Engine.clear();      // what the start asked for itself
        SetConfigurationName({});
    }
    ~TComputer() { Tree.Shutdown(); }
    TConnectNode& Link() { return *Tree.ConnectNode; }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            Tree.OnTimer();
    }
    TSetupTree Tree;
    TFakeOperator Operator;
    QList<QByteArray> Engine;
};

// Ticks both computers while waiting (bounded) for a condition.
template <class F>
bool TickUntil(F done, std::initializer_list<TComputer*> computers, int rounds = 300) {
    for (int i = 0; i < rounds; ++i) {
        if (done())
            return true;
        for (TComputer* c : computers)
            c->Tick();
        QTest::qWait(10);
    }
    return done();
}

// Where a station meets its server: a proxy whose cable can be pulled. A pulled cable moves
// nothing and closes nothing, on the connections it carries and on new ones.
class TCable : public QObject {
public:
    explicit TCable(quint16 serverPort) : ServerPort(serverPort) {
        Listener.listen(QHostAddress::LocalHost, 0);
        connect(&Listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* station = Listener.nextPendingConnection()) {
                station->setParent(this);
                auto* server = new QTcpSocket(this);
                server->connectToHost(QHostAddress::LocalHost, ServerPort);
                const bool live = !Pulled;
                auto pipe = [this, live](QTcpSocket* from, QTcpSocket* to) {
                    connect(from, &QTcpSocket::readyRead, this, [this, live, from, to] {
                        if (live && !Pulled && to->state() == QAbstractSocket::ConnectedState)
                            to->write(from->readAll());
                    });
                    connect(from, &QTcpSocket::disconnected, this, [this, live, to] {
                        if (live && !Pulled)
                            to->disconnectFromHost();
                    });
                };
                pipe(station, server);
                pipe(server, station);
                // What the station sent before the server side stood goes on once it does.
                connect(server, &QTcpSocket::connected, this, [this, live, station, server] {
                    if (live && !Pulled)
                        server->write(station->readAll());
                });
            }
        });
    }
    quint16 Port() const { return Listener.serverPort(); }
    bool Pulled = false;

private:
    quint16 ServerPort;
    QTcpServer Listener;
};

// A port whose listener never accepts and whose queue is full: a connection attempt to it
// is dropped without an answer, as by a firewall.
class TBlackHole {
public:
    TBlackHole() {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(Fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(Fd, 0);
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        Filler.connectToHost(QHostAddress::LocalHost, Port);
        Filler.waitForConnected(5000);
    }
    ~TBlackHole() { ::close(Fd); }
    quint16 Port = 0;

private:
    int Fd = -1;
    QTcpSocket Filler;
};

int RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

qsizetype CountIn(const QList<QByteArray>& texts, const QByteArray& message) {
    qsizetype n = 0;
    for (const QByteArray& t : texts)
        n += t.count(message);
    return n;
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT
private slots:
    void init() { Env = std::make_unique<TTestEnv>(); }
    void cleanup() { Env.reset(); }

    void stationFindsItsServerAndWorksThroughIt() {
        quint16 port = FreePort();
        TComputer station(u"S"_s, 2, port);
        QCOMPARE(station.Tree.TopNodes().size(), size_t(1));
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 3; }, {&station}));
        QCOMPARE(TConnectNode::LinkStateText(3), u"Server nenalezen"_s);
        // It keeps trying once a second: "Hledám server" and "Server nenalezen" by turns.
        QVERIFY(TickUntil([&] { return station.Operator.States.count(3) >= 3; }, {&station}));
        QList<int> states = station.Operator.States;
        QCOMPARE(states.mid(states.indexOf(3), 4), (QList<int>{3, 1, 3, 1}));
        QVERIFY(station.Link().ErrorCount >= 1);

        TComputer server(u""_s, 1, port);
        QCOMPARE(server.Link().LinkState, int(TConnectNode::ServerRunning));
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
        QCOMPARE(station.Operator.Restored, QList<bool>{false});
        // Connected: the station asked for the full state.
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pX"); }, {&server}, 100));

        // A station's command runs on the server as its own would.
        station.Tree.SendToEngine("*pD002");
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pD002"); }, {&server}, 100));
        // A forward command is not taken for a keep-alive.
        station.Tree.SendToEngine("*pW002105");
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pW002105"); }, {&server}, 100));
        // A keep-alive glued to a command counts and the command still runs.
        int keepAlives = server.Link().KeepAliveCount;
        station.Link().LinkTransport()->SendToServer("*pW*pO004");
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pO004"); }, {&server}, 100));
        QCOMPARE(server.Link().KeepAliveCount, keepAlives + 1);

        // An engine broadcast reaches the server's own operators and the station's.
        QByteArray state("*pF002\x07K lek.r", 14);
        server.Tree.Distribute(state);
        QCOMPARE(server.Operator.Received.last(), state);
        QVERIFY(
            TickUntil([&] { return station.Operator.Received.contains(state); }, {&station}, 100));
        QCOMPARE(server.Link().SentCount, 1);

        // Keep-alives every 3 s are answered, so neither side drops the other.
        QVERIFY(TickUntil([&] { return server.Link().KeepAliveCount > keepAlives + 3; },
                          {&station, &server}, 300));
        QCOMPARE(server.Link().StationCount(), 1);
        QCOMPARE(station.Link().LinkState, int(TConnectNode::Connected));

        // The server shuts down: the station is told.
        server.Link().StopStations();
        QVERIFY(
            TickUntil([&] { return station.Operator.Received.contains("*pS"); }, {&station}, 100));
    }

    // With the real engine: a candidate entered by hand on a station appears on both, and the
    // station's "Další" calls it on the server; the broadcast reaches the server's own
    // operators and every station.
    void stationCommandsRunTheServersEngine() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port, {}, true);
        TComputer station(u"S"_s, 2, port);
        TComputer second(u"S2"_s, 2, port);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
        QVERIFY(TickUntil([&] { return second.Link().LinkState == 2; }, {&second, &server}));
        QCOMPARE(server.Link().StationCount(), 2);
        QVERIFY(server.Tree.QueuesNode && server.Tree.QueuesNode->ChildCount() == 2);
        station.Tree.SendToEngine("*pM1*pN000");
        auto hasCandidate = [](const TFakeOperator& op) {
            for (const QByteArray& t : op.Received)
                if (t.contains("*pR002"))
                    return true;
            return false;
        };
        QVERIFY(TickUntil([&] { return hasCandidate(station.Operator); }, {&station, &server}));
        QVERIFY(hasCandidate(server.Operator));
        QVERIFY(TickUntil([&] { return hasCandidate(second.Operator); }, {&second, &server}));
        for (TComputer* c : {&server, &station, &second})
            c->Operator.Received.clear();
        station.Tree.SendToEngine("*pD002");
        auto called = [](const TFakeOperator& op) { return op.Received.join().contains("*pK002"); };
        QVERIFY(TickUntil([&] { return called(station.Operator) && called(second.Operator); },
                          {&station, &second, &server}));
        QVERIFY(called(server.Operator));
        // The same broadcast, once, on every side.
        QCOMPARE(station.Operator.Received.join(), server.Operator.Received.join());
        QCOMPARE(second.Operator.Received.join(), server.Operator.Received.join());
    }

    void silentPeersAreClosedWithinFiveSeconds() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket mute;
        mute.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(mute.waitForConnected(5000));
        QVERIFY(TickUntil([&] { return server.Link().StationCount() == 1; }, {&server}, 100));
        server.Tick(50); // stamped when accepted: not closed yet
        QCOMPARE(server.Link().StationCount(), 1);
        server.Tick(2);
        QCOMPARE(server.Link().StationCount(), 0);

        // A station whose server accepts but never speaks closes, then reconnects.
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
        TComputer station(u"S"_s, 2, deaf.serverPort());
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station}));
        station.Tick(51);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 3; }, {&station}, 100));
        QCOMPARE(station.Operator.Hidden, 1);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station}));
        QCOMPARE(station.Operator.Restored, (QList<bool>{false, true}));
    }

    void bytesOneAtATimeArriveAsTheSameMessages() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        QByteArray text("*pD002*pW*pW002105*pC004107N\x04*p!x*pR004");
        for (char c : text) {
            peer.write(&c, 1);
            peer.flush();
            QTest::qWait(1);
        }
        QVERIFY(TickUntil([&] { return server.Engine.join().size() >= text.size() - 3; }, {&server},
                          200));
        QCOMPARE(server.Engine.join(), QByteArray("*pD002*pW002105*pC004107N\x04*p!x*pR004"));
        QCOMPARE(server.Link().KeepAliveCount, 1);
    }

    // The commands a station sends reach the engine as the link cut them, one whole command
    // each, to be read as they are and not cut again; a note that holds a marker stays one
    // command. The engine runs each once.
    void stationCommandsReachTheEngineCutOnce() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QList<QByteArray> cut;
        int texts = 0;
        server.Tree.EngineSink.Text = [&](const QByteArray&) { ++texts; };
        server.Tree.EngineSink.Cut = [&](const QList<QByteArray>& commands) { cut += commands; };
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        peer.write("*pD002*pW*pC004107N\x04*pD2*pW002105");
        QVERIFY(TickUntil([&] { return cut.size() >= 3; }, {&server}, 100));
        QCOMPARE(cut, (QList<QByteArray>{"*pD002", "*pC004107N\x04*pD2", "*pW002105"}));
        QCOMPARE(texts, 0);
        QCOMPARE(server.Link().KeepAliveCount, 1);

        // Through this program's engine: the note is set, one call is made.
        TComputer engine(u"E"_s, 1, FreePort(), {}, true);
        TQueueNode* queue = engine.Tree.QueuesNode->QueueByMask(2);
        QVERIFY(queue);
        engine.Tree.ButtonsNode->PressButton(0, nullptr);
        engine.Tree.ButtonsNode->PressButton(0, nullptr);
        QTRY_COMPARE(queue->Candidates.size(), 2);
        const int first = queue->Candidates[0]->Number;
        const auto refused = [] { return StationMessage::Counters().MalformedCommands.load(); };
        const int before = refused();
        engine.Tree.ExecuteLocally(QList<QByteArray>{
            StationMessage::SetNote(2, first, u"a *pD002 b"_s), StationMessage::CallNext(2)});
        QCOMPARE(queue->Candidates[0]->Note, u"a *pD002 b"_s);
        QCOMPARE(queue->Candidates[0]->State, int(TCandidate::Chosen));
        QVERIFY(TCandidate::IsWaitingState(queue->Candidates[1]->State));
        QCOMPARE(refused(), before);
    }

    // A station that sends what this server cannot read stays connected: each run of it is
    // counted as refused and the whole messages around it run. Only a flood without any whole
    // message closes the connection.
    void malformedCommandsKeepTheStation() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        const auto refused = [] { return StationMessage::Counters().MalformedCommands.load(); };
        const int before = refused();
        peer.write("*pD002*pDxyz\xff*pZ001*pD004GET / HTTP/1.0\r\n\r\n");
        QVERIFY(TickUntil([&] { return server.Engine.join().contains("*pD004"); }, {&server}, 100));
        QCOMPARE(server.Engine.join(), QByteArray("*pD002*pD004"));
        QCOMPARE(refused(), before + 3);
        // Still connected and heard.
        peer.write("*pX");
        QVERIFY(TickUntil([&] { return server.Engine.join().endsWith("*pX"); }, {&server}, 100));
        QCOMPARE(server.Link().StationCount(), 1);
        QCOMPARE(peer.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server.Link().ErrorCount, 0);

        peer.write(QByteArray(TLinkFramer::MaxPending + 1024, 'x'));
        QVERIFY(TickUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; },
                          {&server}, 200));
        QCOMPARE(server.Link().ErrorCount, 1);
    }

    // A station that joins a closed waiting room learns the day's state with the full state,
    // after the camera states.
    void joiningStationLearnsTheDaysState() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port, {}, true);
        server.Tree.SendToEngine(StationMessage::SetOpened(false));
        TComputer station(u"S"_s, 2, port);
        QVERIFY(TickUntil([&] { return station.Operator.Received.join().contains("*pM0"); },
                          {&station, &server}));
        const QByteArray received = station.Operator.Received.join();
        QVERIFY(received.indexOf("*pH") >= 0);
        QVERIFY(received.indexOf("*pH") < received.indexOf("*pM0"));
        server.Tree.SendToEngine(StationMessage::SetOpened(true));
        QVERIFY(TickUntil([&] { return station.Operator.Received.join().contains("*pM1"); },
                          {&station, &server}));
    }

    // Queues 001-008 reworked (001 deleted, one added; 002 deleted, one added): every queue
    // keeps a mask of three digits and works from a station.
    void reworkedQueuesWorkFromAStation() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port, {}, true);
        TQueuesNode* queues = server.Tree.QueuesNode;
        for (int n = 1; n <= 8; ++n)
            queues->CreateQueue(n, u"Fronta %1"_s.arg(n), 100, 999, 5, 3);
        queues->RemoveChild(queues->QueueByNumber(1));
        queues->AddNode();
        queues->RemoveChild(queues->QueueByNumber(2));
        queues->AddNode();
        QCOMPARE(queues->AllQueues(), 0x3fe & ~4);
        queues->QueueByNumber(9)->NewCandidate(1, 1, {});
        const int malformed = StationMessage::Counters().MalformedStates;
        TComputer station(u"S"_s, 2, port);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
        station.Tree.SendToEngine(StationMessage::RequestQueue(512));
        station.Tree.SendToEngine(StationMessage::RequestQueue(2));
        auto list = [&](int mask) {
            const QList<StationMessage::TStateMessage> messages =
                StationMessage::ReadStateMessages(station.Operator.Received.join());
            return StationMessage::FindCandidateList(messages, mask);
        };
        QVERIFY(
            TickUntil([&] { return list(512).Present && list(2).Present; }, {&station, &server}));
        QCOMPARE(list(512).Records.size(), 1);
        QCOMPARE(list(2).Records.size(), 0);
        station.Tree.SendToEngine(StationMessage::CallNext(512));
        QVERIFY(TickUntil([&] { return !queues->CallList.isEmpty(); }, {&station, &server}));
        QCOMPARE(StationMessage::Counters().MalformedStates, malformed);
        QCOMPARE(station.Link().LinkState, 2);
    }

    // The same on a station: a server's message it cannot read is passed over and counted.
    void malformedStatesKeepTheServer() {
        QTcpServer fake;
        QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
        TComputer station(u"S"_s, 2, fake.serverPort());
        QVERIFY(TickUntil([&] { return fake.hasPendingConnections(); }, {&station}));
        QTcpSocket* server = fake.nextPendingConnection();
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station}));
        const int before = StationMessage::Counters().MalformedStates;
        server->write("*pM1*pDxyz\xff*pZ*pM0");
        server->flush();
        QVERIFY(TickUntil([&] { return station.Operator.Received.join().contains("*pM0"); },
                          {&station}, 100));
        QCOMPARE(station.Operator.Received.join(), QByteArray("*pM1*pM0"));
        QCOMPARE(StationMessage::Counters().MalformedStates, before + 2);
        QCOMPARE(station.Link().LinkState, 2);
        QCOMPARE(server->state(), QAbstractSocket::ConnectedState);
    }

    void misbehavingPeersAreCutOff() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket garbage;
        garbage.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(garbage.waitForConnected(5000));
        garbage.write(QByteArray(TLinkFramer::MaxPending + 1, '?'));
        QVERIFY(TickUntil([&] { return garbage.state() == QAbstractSocket::UnconnectedState; },
                          {&server}, 200));
        QVERIFY(server.Engine.isEmpty());

        // An unfinished message waits for its rest; it is executed once whole.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(slow.waitForConnected(5000));
        slow.write(QByteArray("*pC002105N\xff") + QByteArray(200, 'a'));
        QVERIFY(TickUntil([&] { return server.Link().StationCount() == 1; }, {&server}, 100));
        server.Tick(5);
        QTest::qWait(20);
        QVERIFY(server.Engine.isEmpty());
        slow.write(QByteArray(55, 'b'));
        QVERIFY(TickUntil([&] { return server.Engine.size() == 1; }, {&server}, 100));
        QCOMPARE(server.Engine.first().size(), 11 + 255);
        QCOMPARE(server.Link().ErrorCount, 1); // the garbage peer
    }

    void refusedStationsAreCounted() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port, u"10.0.0.5"_s);
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        QVERIFY(TickUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; },
                          {&server}, 200));
        QCOMPARE(server.Link().ErrorCount, 1);
        QCOMPARE(server.Link().StationCount(), 0);
    }

    // A pulled cable: neither side hears the other, and neither is told. Both close within
    // the 5 s rule; once the cable is back the station connects again and asks for the full
    // state.
    void cutOffStationClosesBothSidesAndReconnects() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        TCable cable(port);
        TComputer station(u"S"_s, 2, cable.Port());
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pX"); }, {&server}, 100));
        // A keep-alive round trip first, so both sides have just heard each other.
        int keepAlives = server.Link().KeepAliveCount;
        QVERIFY(TickUntil([&] { return server.Link().KeepAliveCount > keepAlives; },
                          {&station, &server}));
        server.Engine.clear();
        cable.Pulled = true;
        for (int i = 0; i < 40; ++i) {
            station.Tick();
            server.Tick();
            QTest::qWait(1);
        }
        QCOMPARE(station.Link().LinkState, int(TConnectNode::Connected));
        QCOMPARE(server.Link().StationCount(), 1);
        int ticks = 0;
        while (ticks < 20 && (station.Link().LinkState == 2 || server.Link().StationCount() != 0)) {
            station.Tick();
            server.Tick();
            QTest::qWait(1);
            ++ticks;
        }
        QVERIFY2(ticks <= 13, qPrintable(QString::number(40 + ticks))); // 5 s and a tick
        QCOMPARE(server.Link().StationCount(), 0);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 3; }, {&station}, 20));
        QCOMPARE(station.Operator.Hidden, 1);

        cable.Pulled = false;
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pX"); }, {&server}, 100));
        QCOMPARE(station.Operator.Restored, (QList<bool>{false, true}));
        QCOMPARE(server.Link().StationCount(), 1);
    }

    // A station whose attempt is silently dropped gives up after 5 s and tries again, as after
    // a refusal, instead of waiting for the system (minutes).
    void droppedConnectionAttemptIsRetried() {
        TBlackHole hole;
        TComputer station(u"S"_s, 2, hole.Port);
        QCOMPARE(station.Link().LinkState, int(TConnectNode::Searching));
        for (int i = 0; i < 50; ++i) {
            station.Tick();
            QTest::qWait(1);
        }
        QCOMPARE(station.Link().LinkState, int(TConnectNode::Searching));
        QCOMPARE(station.Link().ErrorCount, 0);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 3; }, {&station}, 5));
        QCOMPARE(station.Link().ErrorCount, 1);
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 1; }, {&station}, 15));
        // A server that answers is found by the next attempt.
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        station.Link().Port = port;
        QVERIFY(TickUntil([&] { return station.Link().LinkState == 2; }, {&station, &server}));
    }

    // A station resets (closes with unread data) while the server writes to several: it is
    // dropped where its write fails, and the server goes on serving the others.
    void stationResetDuringBroadcastLeavesTheOthers() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket peers[4];
        for (QTcpSocket& p : peers) {
            p.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(p.waitForConnected(5000));
        }
        QVERIFY(TickUntil([&] { return server.Link().StationCount() == 4; }, {&server}, 100));
        const QByteArray first("*pF002\x07K lek.r", 14);
        server.Tree.Distribute(first);
        // Unread data in its buffer: closing resets the connection.
        peers[1].abort();
        peers[2].abort();
        const QByteArray second("*pF004\x07K sest.", 14);
        server.Tree.Distribute(second);
        server.Tree.Distribute(second);
        QVERIFY(TickUntil([&] { return server.Link().StationCount() == 2; }, {&server}, 100));
        for (QTcpSocket* p : {&peers[0], &peers[3]}) {
            QVERIFY(TickUntil([&] { return p->bytesAvailable() >= 3 * 14; }, {&server}, 100));
            QCOMPARE(p->readAll(), first + second + second);
        }
        peers[3].write("*pD002");
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pD002"); }, {&server}, 100));
    }

    // One station floods the server: it is served in turns, so another station's command runs
    // long before the flood is through, and nothing of the flood is lost.
    void floodingStationDoesNotStallTheOthers() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        QTcpSocket flood, other;
        for (QTcpSocket* p : {&flood, &other}) {
            p->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(p->waitForConnected(5000));
        }
        QVERIFY(TickUntil([&] { return server.Link().StationCount() == 2; }, {&server}, 100));
        const qsizetype count = 200000;
        flood.write(QByteArray("*pX").repeated(count));
        flood.flush();
        for (int i = 0; i < 100000 && server.Engine.isEmpty(); ++i)
            QCoreApplication::processEvents();
        QVERIFY(!server.Engine.isEmpty());
        other.write("*pD002");
        other.flush();
        qsizetype seen = 0, flooded = 0, before = -1;
        for (int i = 0; i < 100000 && before < 0; ++i) {
            QCoreApplication::processEvents();
            for (; seen < server.Engine.size(); ++seen) {
                if (server.Engine[seen].contains("*pD002"))
                    before = flooded;
                flooded += server.Engine[seen].count("*pX");
            }
        }
        QVERIFY(before >= 0);
        QVERIFY2(before < count / 20, qPrintable(QString::number(before)));
        QVERIFY(TickUntil([&] { return CountIn(server.Engine, "*pX") == count; }, {&server}, 1000));
        QCOMPARE(server.Link().StationCount(), 2);
    }

    // "*pS" from its server ends a station program (the headless one run as a service).
    void serverShutdownEndsAStationProgram() {
        quint16 port = FreePort();
        TComputer server(u""_s, 1, port);
        const QString reg = QString::fromLocal8Bit(qgetenv("LOBRANA_REG"));
        const QStringList config{u"--config"_s, u"Stanice"_s, u"set"_s, u"Connect"_s};
        QCOMPARE(RunProgram(reg, config + QStringList{u"ComputerType"_s, u"--int"_s, u"2"_s}), 0);
        QCOMPARE(
            RunProgram(reg, config + QStringList{u"Port"_s, u"--int"_s, QString::number(port)}), 0);
        QCOMPARE(RunProgram(reg, config + QStringList{u"IPAddress"_s, u"--text"_s, u"127.0.0.1"_s}),
                 0);
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        station.setProcessEnvironment(env);
        station.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")),
                      {u"--headless"_s, u"Stanice"_s});
        QVERIFY(station.waitForStarted());
        // Connected: it asked for the full state.
        QVERIFY(TickUntil([&] { return server.Engine.contains("*pX"); }, {&server}, 800));
        QCOMPARE(station.state(), QProcess::Running);
        server.Link().StopStations();
        QVERIFY(station.waitForFinished(10000));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
    }

    void portInUseIsReported() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        TComputer server(u""_s, 1, squatter.serverPort());
        QCOMPARE(server.Link().LinkState, int(TConnectNode::PortFailed));
        QCOMPARE(TConnectNode::LinkStateText(4), u"Port nelze otevřít"_s);
    }

private:
    std::unique_ptr<TTestEnv> Env;
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
