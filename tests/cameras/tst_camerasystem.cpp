// Cameras in a whole waiting room through the real programs: `lobrana --headless` as the server
// with its print box on lobrana-devsim's link, the small HTTP camera of the test or Kamera with
// its test pattern, and a station connected over TCP.
#include "support/programs.h"
#include "support/testenv.h"
#include "testcamera.h"

#include "app/wiring.h"
#include "cameras/cameraaccess.h"
#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "link/messagebus.h"
#include "operator/candidateproperties.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A station that also keeps the camera states.
class TCameraStation : public TStationOperator {
public:
    // The last camera state, none before the first.
    const StationMessage::TStateMessage* Camera() const {
        for (qsizetype i = Messages.size() - 1; i >= 0; --i)
            if (Messages[i].Letter == 'H')
                return &Messages[i];
        return nullptr;
    }
    bool CameraAvailable(int type) const {
        const auto* m = Camera();
        return m && m->Id == type && m->Value == 1;
    }
    // The records of the queue's candidates by number, the last one of each.
    QMap<int, QByteArray> Records(int mask) const {
        QMap<int, QByteArray> records;
        for (const StationMessage::TStateMessage& m : Messages)
            if (m.Letter == 'R' && m.Id == mask && m.Body.size() == TCandidate::RecordSize) {
                TCandidate c(nullptr, nullptr);
                c.ReadRecord(m.Body.constData());
                records.insert(c.Number, m.Body);
            }
        return records;
    }
    static int PhotoId(const QByteArray& record) {
        TCandidate c(nullptr, nullptr);
        c.ReadRecord(record.constData());
        return c.PhotoId;
    }
};

// The server with its print box on the simulator, a camera of the given values, and a station.
class TRoom {
public:
    TRoom(TTestEnv& env, const std::function<void(TRegistry&)>& camera,
          const QStringList& serverEnv = {}) {
        link = QDir(env.Path()).filePath(u"ttyUSB0"_s);
        port = FreePort();
        devsim = std::make_unique<TDevsimProcess>(link);
        SetConfigurationName(u"Srv"_s);
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Server);
            reg.WriteInteger(u"Port"_s, port);
            reg.OpenKey(RootKeyPath(0) + u"\\Print Boxes\\001"_s, true);
            reg.WriteString(u"Name"_s, u"Tisková skříňka"_s);
            reg.WriteString(u"ComDevice"_s, link);
            reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true);
            reg.WriteString(u"Name"_s, u"Kamera u vchodu"_s);
            camera(reg);
        }
        TConfigStore::CloseHives();
        SetConfigurationName({});
        QObject::connect(&server, &QProcess::readyReadStandardError,
                         [this] { serverLog += server.readAllStandardError(); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& e : serverEnv)
            environment.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        server.setProcessEnvironment(environment);
        server.start(QString::fromLocal8Bit(qgetenv("LOBRANA_EXE")), {u"--headless"_s, u"Srv"_s});
        SetConfigurationName(u"Sta"_s);
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Station);
            reg.WriteInteger(u"Port"_s, port);
            reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
        }
        RegisterSubsystems(station);
        station.Operator = &op;
    }
    bool Start() {
        if (!server.waitForStarted() ||
            !QTest::qWaitFor([&] { return !devsim->Find(u"setup"_s).isEmpty(); }, 15000))
            return false;
        SetConfigurationName(u"Sta"_s);
        station.Start();
        SetConfigurationName({});
        return QTest::qWaitFor(
            [&] { return station.ConnectNode->LinkState == TConnectNode::Connected; }, 10000);
    }
    bool Stop() {
        station.Shutdown();
        station.Operator = nullptr;
        ::kill(pid_t(server.processId()), SIGTERM);
        return server.waitForFinished(15000) && server.exitCode() == 0;
    }
    QString link;
    quint16 port = 0;
    std::unique_ptr<TDevsimProcess> devsim;
    QProcess server;
    QByteArray serverLog;
    TSetupTree station;
    TCameraStation op;
};

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The files below the folder that others than the owner may read or enter.
QStringList OpenToOthers(const QString& folder) {
    QStringList open;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (Mode(path) & 077)
            open << u"%1 %2"_s.arg(Mode(path), 3, 8, QChar(u'0')).arg(path);
    }
    return open;
}

// The camera's login as a peer on loopback receives it, after asking for the whole state.
TCameraAccess LoginSeenBy(QTcpSocket& peer) {
    peer.write("*pX");
    QByteArray got;
    StationMessage::TStateMessage camera;
    [[maybe_unused]] const bool seen = QTest::qWaitFor(
        [&] {
            got += peer.readAll();
            for (const auto& m : StationMessage::ReadStateMessages(got))
                if (m.Letter == 'H' && m.Value == 1) {
                    camera = m;
                    return true;
                }
            return false;
        },
        5000);
    return TCameraAccess::FromBlock(camera.Body);
}

} // namespace

class TestCameraSystem : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The programs of this test meet on a message bus of their own.
        QVERIFY(Runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
    }

    // A press photographs the new candidate; the station sees the camera, its candidate dialog
    // shows the photo, and a silent camera turns "not connected" on the station and back.
    void ipCameraPhotographsEveryCandidate() {
        TTestEnv env;
        TTestCamera camera;
        camera.Routes["/image.cgi"].Body = TTestCamera::Picture(3);
        // The server's program folder was made before its first start, open to others.
        QVERIFY(QFile::setPermissions(ProgramFolder(), QFile::permissions(ProgramFolder()) |
                                                           QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther));
        QCOMPARE(Mode(ProgramFolder()), 0755);
        TRoom room(env, [&](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, camera.Address());
            // This station may see the camera.
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, false));
            reg.WriteString(u"CameraStations"_s, u"127.0.0.1"_s);
        });
        QVERIFY2(room.Start(), room.serverLog.constData());
        QVERIFY(QTest::qWaitFor([&] { return room.op.CameraAvailable(0); }, 10000));
        // The block reaches the allowed station as it is, with what opens the view.
        const QByteArray block = room.op.Camera()->Body;
        QCOMPARE(block.size(), 306);
        QCOMPARE(block.mid(102, 8), QByteArray("\x07tobmesk"));
        QCOMPARE(room.op.Camera()->Text, u"Kamera u vchodu"_s);

        room.devsim->Send(u"press 0"_s);
        QVERIFY(QTest::qWaitFor([&] { return room.op.Records(2).contains(100); }, 10000));
        const QByteArray record = room.op.Records(2).value(100);
        const QString photo =
            ProgramFolder() + u"/Fotky/%1.jpg"_s.arg(TCameraStation::PhotoId(record));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(photo); }, 10000));
        QCOMPARE(ReadFile(photo), TTestCamera::Picture(3));
        // This station shares the server's program folder; its dialog shows the photo.
        TCandidateProperties dialog;
        dialog.ShowCandidate(record);
        QVERIFY(!dialog.Foto->isHidden());
        QVERIFY(dialog.NoFoto->isHidden());

        // The camera falls silent: not connected within ten seconds and a check.
        camera.Routes["/param.cgi"].Hang = true;
        QElapsedTimer silent;
        silent.start();
        QVERIFY(QTest::qWaitFor([&] { return !room.op.CameraAvailable(0); }, 20000));
        QVERIFY2(silent.elapsed() < 14500, QByteArray::number(silent.elapsed()).constData());
        QVERIFY(room.op.Camera()->Body.isEmpty());
        // It comes back.
        camera.Close();
        camera.Routes["/param.cgi"].Hang = false;
        QVERIFY(camera.Reopen());
        QVERIFY(QTest::qWaitFor([&] { return room.op.CameraAvailable(0); }, 10000));
        QVERIFY(room.Stop());
        QVERIFY(!room.serverLog.contains("tobmesk"));
        // The folder became the server's user's alone; so is every file it wrote (the queue
        // and statistics files, the photo).
        QCOMPARE(Mode(ProgramFolder()), 0700);
        QVERIFY(QFileInfo::exists(ProgramFolder() + u"/Queue number 001.data"_s));
        QCOMPARE(OpenToOthers(ProgramFolder()), QStringList());
    }

    // A local camera: Kamera with its test pattern is started by the server and photographs two
    // candidates pressed one after the other; it closes when the server ends.
    void localCameraPhotographsThroughKamera() {
        TTestEnv env;
        const QString kamera = QString::fromLocal8Bit(qgetenv("LOBRANA_KAMERA_EXE"));
        TRoom room(env, [](TRegistry& reg) { reg.WriteInteger(u"CameraType"_s, 1); },
                   {u"LOBRANA_KAMERA="_s + kamera + u" --source test"_s});
        QVERIFY2(room.Start(), room.serverLog.constData());
        QVERIFY2(QTest::qWaitFor([&] { return room.op.CameraAvailable(1); }, 25000),
                 room.serverLog.constData());
        // The second press as soon as the box takes keys again: after its ticket is printed.
        room.devsim->Send(u"press 0"_s);
        QVERIFY(QTest::qWaitFor([&] { return room.op.Records(2).size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !room.devsim->Find(u"ticket"_s).isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return room.op.HadPrinterState(1) && room.op.PrinterState() == 0; }, 10000));
        room.devsim->Send(u"press 0"_s);
        QVERIFY(QTest::qWaitFor([&] { return room.op.Records(2).size() == 2; }, 10000));
        for (const QByteArray& record : room.op.Records(2)) {
            const QString photo =
                ProgramFolder() + u"/Fotky/%1.jpg"_s.arg(TCameraStation::PhotoId(record));
            QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(photo); }, 10000),
                     qPrintable(photo));
            QVERIFY(ReadFile(photo).startsWith("\xFF\xD8"));
        }
        TMessageBus bus;
        const QString name = u"kamera:"_s + QDir(ProgramFolder() + u"/Fotky"_s).canonicalPath();
        QVERIFY(bus.FindAnnounced(name) != 0);
        QVERIFY(room.Stop());
        QVERIFY(QTest::qWaitFor([&] { return bus.FindAnnounced(name) == 0; }, 10000));
        // Kamera's photos and settings are its user's alone.
        QCOMPARE(OpenToOthers(ProgramFolder()), QStringList());
    }

    // The camera's login goes to the server's own view and to the stations named for the camera;
    // another allowed station gets the block with it blank. Empty names none.
    void cameraLoginOnlyForNamedStations() {
        TTestEnv env;
        TTestCamera camera;
        camera.User = "spravce";
        camera.Password = "tajne";
        const quint16 port = FreePort();
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Server);
            reg.WriteInteger(u"Port"_s, port);
            reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true);
            reg.WriteString(u"IPAddress"_s, camera.Address());
            reg.WriteString(u"User"_s, u"spravce"_s);
            reg.WriteString(u"Password"_s, u"tajne"_s);
        }
        TSetupTree server;
        RegisterSubsystems(server);
        TCameraStation local;
        server.Operator = &local;
        server.Start();
        QVERIFY(QTest::qWaitFor([&] { return local.CameraAvailable(0); }, 10000));
        auto localLogin = [&] { return TCameraAccess::FromBlock(local.Camera()->Body); };
        QCOMPARE(localLogin().Password, u"tajne"_s);
        auto connectPeer = [&](QTcpSocket& peer) {
            peer.connectToHost(QHostAddress::LocalHost, port);
            return peer.waitForConnected(3000) &&
                   QTest::qWaitFor([&] { return server.ConnectNode->StationCount() == 1; }, 3000);
        };
        {
            QTcpSocket peer;
            QVERIFY(connectPeer(peer));
            const TCameraAccess seen = LoginSeenBy(peer);
            QCOMPARE(seen.IPAddress, camera.Address());
            QCOMPARE(seen.User, QString());
            QCOMPARE(seen.Password, QString());
        }
        QVERIFY(QTest::qWaitFor([&] { return server.ConnectNode->StationCount() == 0; }, 5000));
        // Named for the camera (a network of it is enough): the login as the server has it.
        TRegistry reg;
        QVERIFY(server.ConnectNode->OpenKey(reg));
        reg.WriteString(u"CameraStations"_s, u"10.0.0.5, 127.0.0.0/8"_s);
        server.ConnectNode->Load(reg);
        {
            QTcpSocket peer;
            QVERIFY(connectPeer(peer));
            const TCameraAccess seen = LoginSeenBy(peer);
            QCOMPARE(seen.User, u"spravce"_s);
            QCOMPARE(seen.Password, u"tajne"_s);
        }
        QCOMPARE(localLogin().Password, u"tajne"_s);
        server.Shutdown();
        server.Operator = nullptr;
    }

    // The block with the password goes only to allowed stations: a refused peer gets nothing.
    void refusedStationGetsNoCameraBlock() {
        TTestEnv env;
        TTestCamera camera;
        const quint16 port = FreePort();
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
            reg.WriteInteger(u"ComputerType"_s, TConnectNode::Server);
            reg.WriteInteger(u"Port"_s, port);
            reg.WriteString(u"AllowedStations"_s, u"10.9.9.9"_s);
            reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true);
            reg.WriteString(u"IPAddress"_s, camera.Address());
        }
        TSetupTree server;
        RegisterSubsystems(server);
        TCameraStation local;
        server.Operator = &local;
        server.Start();
        QVERIFY(QTest::qWaitFor([&] { return local.CameraAvailable(0); }, 10000));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(3000));
        peer.write("*pX");
        QByteArray got;
        [[maybe_unused]] const bool closed = QTest::qWaitFor(
            [&] {
                got += peer.readAll();
                return peer.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        QCOMPARE(peer.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!got.contains("*pH"));
        QVERIFY(!got.contains("tobmesk"));
        server.Shutdown();
        server.Operator = nullptr;
    }

private:
    QTemporaryDir Runtime;
};

QTEST_MAIN(TestCameraSystem)
#include "tst_camerasystem.moc"
