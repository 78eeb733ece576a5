// The TCP link on its own: a recording listener stands where the connect node would, so what
// the sockets report is seen through the engine's link events alone.

#include "engine/linktransport.h"
#include "link/tcplink.h"

#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class TRecorder : public ILinkEvents {
public:
    QString Allowed;
    QStringList Events;
    QList<QByteArray> Read; // every message read, in order

    QString AllowedPeers() const override { return Allowed; }
    void ServerSocketAccept(int connection) override { Events << u"accept %1"_s.arg(connection); }
    void ServerSocketClientRead(int, const QList<QByteArray>& messages) override {
        Read += messages;
    }
    void ServerSocketClientError(int connection) override {
        Events << u"error %1"_s.arg(connection);
    }
    void ServerSocketClientClosed(int connection) override {
        Events << u"closed %1"_s.arg(connection);
    }
    void ServerSocketRefused() override { Events << u"refused"_s; }
    void ClientSocketConnect() override { Events << u"connected"_s; }
    void ClientSocketRead(const QList<QByteArray>& messages) override { Read += messages; }
    void ClientSocketError() override { Events << u"client error"_s; }
    void ClientSocketDisconnect() override { Events << u"disconnected"_s; }
};

} // namespace

class TTcpLinkTest : public QObject {
    Q_OBJECT

private slots:
    // A peer outside the allowed list is closed and reported as refused, never accepted; with
    // the list emptied (loopback and private ranges) the next one is accepted.
    void peersOutsideTheListAreRefused() {
        TRecorder events;
        events.Allowed = u"10.0.0.5"_s;
        TTcpLink server(&events);
        QVERIFY(server.Listen(0));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.ServerPort());
        QTRY_COMPARE(events.Events, QStringList{u"refused"_s});
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.StationCount(), 0);

        events.Allowed.clear();
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, server.ServerPort());
        QTRY_COMPARE(server.StationCount(), 1);
        QCOMPARE(events.Events, (QStringList{u"refused"_s, u"accept 1"_s}));
    }

    // A station and its server, each a TCP link with its own listener: the connection, whole
    // messages both ways (glued ones separated), and the close.
    void stationAndServerTalkThroughTheirEvents() {
        TRecorder serverEvents;
        TRecorder stationEvents;
        TTcpLink server(&serverEvents);
        TTcpLink station(&stationEvents);
        QVERIFY(server.Listen(0));
        station.Connect(u"127.0.0.1"_s, server.ServerPort());
        QTRY_COMPARE(stationEvents.Events, QStringList{u"connected"_s});
        QTRY_COMPARE(serverEvents.Events, QStringList{u"accept 1"_s});

        QVERIFY(station.SendToServer("*pD002*pR004"));
        QTRY_COMPARE(serverEvents.Read, (QList<QByteArray>{"*pD002", "*pR004"}));
        server.SendToStations("*pE002*pC002");
        QTRY_COMPARE(stationEvents.Read, (QList<QByteArray>{"*pE002", "*pC002"}));

        station.CloseClient();
        QTRY_COMPARE(serverEvents.Events, (QStringList{u"accept 1"_s, u"closed 1"_s}));
        QCOMPARE(server.StationCount(), 0);
        QVERIFY(!station.SendToServer("*pD002"));
    }
};

QTEST_GUILESS_MAIN(TTcpLinkTest)
#include "tst_tcplink.moc"
