// Printed patients survive the server's death and a full disk, through the real programs:
// `lobrana --headless` as the server with its print box on lobrana-devsim's link, a station over
// TCP, and the program folder on a real disk (flushes slowed down by strace) or on a small tmpfs.

#include "support/programs.h"
#include "support/testenv.h"

#include "engine/candidate.h"
#include "engine/connectnode.h"
#include "engine/queuenode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The numbers of the latest whole candidate list of the queue with the mask.
QList<int> LastList(const TStationOperator& op, int mask) {
    QList<int> numbers;
    QList<int> building;
    bool inside = false;
    for (const StationMessage::TStateMessage& m : op.Messages) {
        if (m.Id != mask)
            continue;
        if (m.Letter == 'C') {
            inside = true;
            building.clear();
        } else if (inside && m.Letter == 'R' && m.Body.size() == TCandidate::RecordSize) {
            TCandidate c(nullptr, nullptr);
            c.ReadRecord(m.Body.constData());
            building << c.Number;
        } else if (inside && m.Letter == 'E') {
            numbers = building;
            inside = false;
        }
    }
    return numbers;
}

// The texts of the "cannot write" warnings of queue 1 that came, in order.
QStringList WriteWarnings(const TStationOperator& op) {
    QStringList texts;
    for (const StationMessage::TStateMessage& m : op.Messages)
        if (m.Letter == 'Q' && m.Id == 1 && m.Value == StationMessage::QueueWriteFailed)
            texts << m.Text;
    return texts;
}

// The server program, optionally under strace with every flush delayed.
class TServer {
public:
    explicit TServer(bool slowFlushes) {
        QObject::connect(&Process, &QProcess::readyReadStandardError,
                         [this] { Log += Process.readAllStandardError(); });
        const QString exe = QString::fromLocal8Bit(qgetenv("LOBRANA_EXE"));
        if (slowFlushes)
            Process.start(u"strace"_s, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s,
                                        u"trace=fdatasync,fsync"_s, u"-e"_s,
                                        u"inject=fdatasync,fsync:delay_enter=300000"_s, exe,
                                        u"--headless"_s, u"Srv"_s});
        else
            Process.start(exe, {u"--headless"_s, u"Srv"_s});
        Traced = slowFlushes;
    }
    ~TServer() { Kill(); }
    // The program itself (strace's child when traced).
    pid_t ProgramPid() const {
        const pid_t pid = pid_t(Process.processId());
        if (!Traced || pid <= 0)
            return pid;
        QFile children(u"/proc/%1/task/%1/children"_s.arg(pid));
        if (!children.open(QIODevice::ReadOnly))
            return 0;
        return pid_t(children.readAll().trimmed().split(' ').value(0).toInt());
    }
    // SIGKILL, as a power cut would stop it.
    void Kill() {
        if (Process.state() == QProcess::NotRunning)
            return;
        const pid_t program = ProgramPid();
        if (program > 0)
            ::kill(program, SIGKILL);
        Process.waitForFinished(10000);
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
    QProcess Process;
    QByteArray Log;
    bool Traced = false;
};

// A station of its own operator side, connected to the server.
struct TStation {
    explicit TStation(quint16 port) { StartStation(Tree, &Op, port); }
    ~TStation() {
        Tree.Shutdown();
        Tree.Operator = nullptr;
    }
    bool Connected() {
        return QTest::qWaitFor(
            [&] { return Tree.ConnectNode->LinkState == TConnectNode::Connected; }, 20000);
    }
    // The queue's candidates as the server has them now (what its window asks for).
    QList<int> Candidates(int mask) {
        Tree.SendToEngine(StationMessage::RequestQueue(mask));
        QTest::qWait(200);
        return LastList(Op, mask);
    }
    TSetupTree Tree;
    TStationOperator Op;
};

} // namespace

class TestPatientsOnDisk : public QObject {
    Q_OBJECT
private:
    // The server's print box is on the simulator's link.
    struct TRoom {
        TTestEnv Env;
        QString Link;
        QString Tickets;
        quint16 Port = 0;
        std::unique_ptr<TDevsimProcess> Devsim;
        bool Start() {
            Link = QDir(Env.Path()).filePath(u"ttyUSB0"_s);
            Tickets = QDir(Env.Path()).filePath(u"tickets"_s);
            Port = FreePort();
            Devsim = std::make_unique<TDevsimProcess>(Link, Tickets);
            return Devsim->Process.waitForStarted() &&
                   QTest::qWaitFor([&] { return QFileInfo::exists(Link); }, 5000) &&
                   WriteServerConfiguration(Port, Link);
        }
        // The box configured by a (new) server: one more "setup" than before.
        bool Configured(qsizetype before, const TServer& server) {
            // Configured, and every device answers since the last one that did not.
            const bool ok = QTest::qWaitFor(
                [&] {
                    return Devsim->Find(u"setup"_s, 0).size() > before &&
                           server.Log.lastIndexOf("all devices are connected") >
                               server.Log.lastIndexOf("a device is not connected");
                },
                30000);
            if (!ok)
                qWarning("%s", server.Log.constData());
            return ok;
        }
        // Presses button 0 until the station sees the new candidate (a press that meets the box
        // while it configures itself is not taken).
        bool Press(TStation& station, int number) {
            for (int tries = 0; tries < 5; ++tries) {
                Devsim->Send(u"press 0"_s);
                if (QTest::qWaitFor([&] { return LastList(station.Op, 2).contains(number); }, 4000))
                    return true;
            }
            return false;
        }
        // The simulator's last events, for a failure's message.
        QString Events() const {
            QStringList names;
            for (const QJsonObject& o :
                 Devsim->Events.mid(std::max<qsizetype>(0, Devsim->Events.size() - 8)))
                names << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
            return names.join(u' ');
        }
        qsizetype Headers() const { return Devsim->Find(u"print-header"_s).size(); }
    };

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("LOBRANA_EXE") ||
            qEnvironmentVariableIsEmpty("LOBRANA_DEVSIM"))
            QSKIP("the programs are not given (LOBRANA_EXE, LOBRANA_DEVSIM)");
    }

    // The server dies right after a ticket's print job reached the box, while every flush takes
    // 300 ms: each printed number is in the queue after the restart, and the next press gets a
    // new number.
    void killAfterTicketKeepsPrintedNumbers() {
        if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
            QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
        TRoom room;
        QVERIFY(room.Start());
        QList<int> printed;
        {
            TServer server(true);
            QVERIFY(server.Process.waitForStarted());
            QVERIFY(room.Configured(0, server));
            TStation station(room.Port);
            QVERIFY(station.Connected());
            for (int k = 1; k <= 3; ++k) {
                QVERIFY(room.Press(station, 99 + k));
                QVERIFY2(QTest::qWaitFor([&] { return room.Headers() == k; }, 20000),
                         qPrintable(u"ticket %1: "_s.arg(k) + QString::fromLocal8Bit(server.Log) +
                                    room.Events()));
                printed << 99 + k;
                if (k < 3)
                    QVERIFY(
                        QTest::qWaitFor([&] { return room.Devsim->Tickets().size() == k; }, 20000));
            }
            // Its first print frame is at the box: the power goes.
            server.Kill();
        }
        const qsizetype setups = room.Devsim->Find(u"setup"_s, 0).size();
        TServer server(false);
        QVERIFY(server.Process.waitForStarted());
        QVERIFY(room.Configured(setups, server));
        TStation station(room.Port);
        QVERIFY(station.Connected());
        QVERIFY(QTest::qWaitFor([&] { return station.Candidates(2) == printed; }, 10000));
        // The next patient gets a number nobody holds.
        QVERIFY(room.Press(station, 103));
        QVERIFY(QTest::qWaitFor([&] { return room.Headers() == 4; }, 20000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return LastList(station.Op, 2) == (QList<int>{100, 101, 102, 103});
            },
            10000));
    }

    // The program folder on a small tmpfs that fills up: no ticket for a patient that is not on
    // disk, the operators are warned at a station, and once space returns the day's work is
    // written; after a kill and a restart nothing is missing.
    void fullDiskIssuesNoTicketAndLosesNothing() {
        TRoom room;
        const QByteArray home = QDir(room.Env.Path()).filePath(u"home"_s).toLocal8Bit();
        if (::mount("tmpfs", home.constData(), "tmpfs", 0, "size=8m") != 0)
            QSKIP("mounting a tmpfs is not permitted here (run as root to test a full disk)");
        auto unmount = qScopeGuard([&] { ::umount2(home.constData(), MNT_DETACH); });
        QVERIFY(room.Start());
        const QString folder = QString::fromLocal8Bit(home);
        QList<int> kept;
        {
            TServer server(false);
            QVERIFY(server.Process.waitForStarted());
            QVERIFY(room.Configured(0, server));
            TStation station(room.Port);
            QVERIFY(station.Connected());
            QVERIFY(room.Press(station, 100));
            QVERIFY(QTest::qWaitFor([&] { return room.Devsim->Tickets().size() == 1; }, 20000));

            // The disk fills up.
            const QByteArray fillerPath = QFile::encodeName(folder + u"/filler"_s);
            const int fd = ::open(fillerPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            const QByteArray chunk(64 * 1024, 'x');
            for (size_t size = size_t(chunk.size()); size > 0;)
                if (::write(fd, chunk.constData(), size) < ssize_t(size))
                    size /= 2;
            ::close(fd);
            room.Devsim->Send(u"press 0"_s);
            const QString warning = u"Nelze zapisovat do "_s + folder + u" : disk je plný"_s;
            QVERIFY2(QTest::qWaitFor(
                         [&] { return WriteWarnings(station.Op) == QStringList{warning}; }, 10000),
                     qPrintable(WriteWarnings(station.Op).join(u'|')));
            QVERIFY(
                QTest::qWaitFor([&] { return LastList(station.Op, 2) == QList<int>{100}; }, 5000));
            // A press while it stays full issues nothing either; the operators call meanwhile.
            room.Devsim->Send(u"press 0"_s);
            station.Tree.SendToEngine(StationMessage::CallNext(2));
            QVERIFY(QTest::qWaitFor([&] { return station.Op.State(2, 100) == TCandidate::Calling; },
                                    5000));
            QTest::qWait(1000);
            QCOMPARE(room.Headers(), 1);
            QCOMPARE(room.Devsim->Tickets().size(), 1);
            QCOMPARE(LastList(station.Op, 2), QList<int>{100});

            // Space returns: the file is written again within a few seconds, the warning goes.
            QVERIFY(QFile::remove(folder + u"/filler"_s));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return WriteWarnings(station.Op) == QStringList{warning, {}};
                         },
                         10000),
                     qPrintable(WriteWarnings(station.Op).join(u'|')));
            QVERIFY(room.Press(station, 101));
            QVERIFY(QTest::qWaitFor([&] { return room.Devsim->Tickets().size() == 2; }, 20000));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return LastList(station.Op, 2) == (QList<int>{100, 101});
                },
                5000));
            kept = LastList(station.Op, 2);
            QVERIFY(QString::fromLocal8Bit(server.Log).count(u"disk je plný"_s) == 1);
            server.Kill();
        }
        const qsizetype setups = room.Devsim->Find(u"setup"_s, 0).size();
        TServer server(false);
        QVERIFY(server.Process.waitForStarted());
        QVERIFY(room.Configured(setups, server));
        TStation station(room.Port);
        QVERIFY(station.Connected());
        QVERIFY(QTest::qWaitFor([&] { return station.Candidates(2) == kept; }, 10000));
        // The call made while the disk was full was kept too.
        QVERIFY(station.Op.State(2, 100) == TCandidate::Calling ||
                station.Op.State(2, 100) == TCandidate::WasCalled);
        server.Kill();
    }
};

QTEST_MAIN(TestPatientsOnDisk)
#include "tst_patientsondisk.moc"
