/*
 * Serves a fake IP camera over plain HTTP on a free loopback port, answering one request per
 * connection and then closing it. Each incoming connection buffers bytes until the blank line that
 * ends the headers, records the request target with its arrival time, checks basic authentication
 * against User and Password, and answers from the TRoute whose path prefixes the target. Tests
 * change Routes, User and Password before the client asks, and read Requests and Count afterwards.
 * Close and Reopen take the camera away and bring it back on the same port.
 */
#pragma once

// A small IP camera on loopback: "/param.cgi", "/image.cgi" and "/ptz.cgi" with basic
// authentication, and per path a status, a delay, a hanging connection or a body cut short.

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class TTestCamera : public QObject {
public:
    // One canned answer; a target that matches no route gets a default TRoute, that is 200 OK with
    // an empty body.
    struct TRoute {
        int Status = 200;
        QByteArray Reason = "OK";
        QByteArray Body;
        int DelayMs = 0;
        bool Hang = false;     // reads the request and never answers
        bool CutShort = false; // announces the whole body, sends half of it and closes
    };
    // AtMs counts milliseconds from the construction of the camera, taken from Clock.
    struct TRequest {
        QByteArray Target;
        qint64 AtMs = 0;
    };

    TTestCamera() {
        // The keys match the group list that the camera node asks for in param.cgi.
        Routes["/param.cgi"].Body = "Brand.ProdShortName=TestCam\r\n"
                                    "Properties.Firmware.Version=1.2.3\r\n"
                                    "ActiveX.ClassID=ABCD-1234\r\n"
                                    "ActiveX.ID=CamView\r\n"
                                    "Network.RTSP.Port=554\r\n"
                                    "Properties.PTZ.ShowPTZSetting=yes\r\n";
        Routes["/image.cgi"].Body = Picture();
        Routes["/ptz.cgi"].Body = "OK";
        Clock.start();
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = Server.nextPendingConnection()) {
                // Parenting each socket to the camera lets Close find it with findChildren, and
                // deletes any that are left when the camera is destroyed.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port; Address reads it back from the server.
        Server.listen(QHostAddress::LocalHost, 0);
    }

    // A CIF picture in JPEG that differs from seed to seed.
    static QByteArray Picture(int seed = 1) {
        // 352 x 288 is CIF size. The pixel formula depends on seed, so the JPEG bytes of
        // Picture(7) can be compared with those of the default picture.
        QImage image(352, 288, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * seed) & 0xFF, (y + seed * 40) & 0xFF, x ^ y));
        QByteArray body;
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return body;
    }

    // The address has no scheme or path, in the form the camera's IPAddress value takes.
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Server.serverPort()); }
    // Prefix matching lets "/ptz.cgi" count every PTZ command while a full target counts one exact
    // request.
    int Count(const QByteArray& prefix) const {
        int n = 0;
        for (const TRequest& r : Requests)
            if (r.Target.startsWith(prefix))
                ++n;
        return n;
    }
    // Stops answering: open connections and new ones are refused.
    void Close() {
        // The port must be saved before the server closes, because serverPort no longer reports it
        // afterwards; Reopen fails if something else has taken the port by then.
        Port = Server.serverPort();
        Server.close();
        // abort drops connections at once, so any waiting request sees a broken connection rather
        // than an answer.
        for (QTcpSocket* s : findChildren<QTcpSocket*>())
            s->abort();
    }
    // Answers again on the same address.
    bool Reopen() { return Server.listen(QHostAddress::LocalHost, Port); }

    QHash<QByteArray, TRoute> Routes;
    QByteArray User = "admin";
    QByteArray Password = "tobmesk";
    QList<TRequest> Requests;
    QTcpServer Server;
    QElapsedTimer Clock;
    quint16 Port = 0;

private:
    // The request body is never read. Because every answer closes its connection, each socket
    // carries at most one request.
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = Buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed and the header
        // match tolerate.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        // The target is the second word of the request line, query string included, for example
        // "/image.cgi?resolution=cif".
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QByteArray target = first.value(1);
        // Each request is recorded before authentication, so refused and hanging requests count as
        // well.
        Requests.append({target, Clock.elapsed()});
        QByteArray auth;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("authorization:"))
                auth = line.mid(14).trimmed();
        const QByteArray expected = "Basic " + (User + ':' + Password).toBase64();
        TRoute route;
        // The route is chosen by prefix; the three seeded paths do not prefix one another, so the
        // hash order does not matter for them.
        for (auto it = Routes.cbegin(); it != Routes.cend(); ++it)
            if (target.startsWith(it.key()))
                route = it.value();
        // A wrong or missing login replaces the whole route, so Hang, DelayMs and CutShort never
        // apply to a 401 answer.
        if (auth != expected) {
            route = {};
            route.Status = 401;
            route.Reason = "Unauthorized";
            route.Body = "no";
        }
        // A hanging request is recorded but never answered; the connection stays open until the
        // client gives up or Close aborts it.
        if (route.Hang)
            return;
        // The guard turns null if the socket is deleted during the delay, for example after the
        // client disconnects or Close runs.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(route.DelayMs, this, [guard, route] {
            if (!guard)
                return;
            // Every answer claims image/jpeg and gives the full body length, whatever the route
            // holds.
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.Status) + ' ' +
                                route.Reason + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                QByteArray::number(route.Body.size()) + "\r\nConnection: close\r\n";
            if (route.Status == 401)
                answer += "WWW-Authenticate: Basic realm=\"camera\"\r\n";
            answer += "\r\n";
            // With CutShort a 1000-byte body is announced as 1000 bytes, but only 500 are sent
            // before abort, so the client sees a short body on a broken connection.
            answer += route.CutShort ? route.Body.left(route.Body.size() / 2) : route.Body;
            guard->write(answer);
            guard->flush();
            if (route.CutShort)
                guard->abort();
            else
                guard->disconnectFromHost();
        });
    }
    // The buffers are keyed by socket, so bytes from separate connections never mix.
    QHash<QTcpSocket*, QByteArray> Buffers;
};
