// A patient who holds a ticket is on disk: the ticket waits for the candidate's write, a queue
// file that cannot be written issues no ticket and warns the operators until a later try
// succeeds, and a call that started is written before the next one starts.

#include "commands/commandfixture.h"

#include "engine/durablefile.h"
#include "engine/helpers.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The numbers and states of the records in a queue's file as it lies on disk now (read past the
// writer, which may still hold newer bytes).
QList<std::pair<int, int>> RecordsOnDisk(const TQueueNode* q) {
    QFile f(q->DataFileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QList<std::pair<int, int>> records;
    for (qsizetype at = TQueueNode::HeaderSize; at + TCandidate::RecordSize <= bytes.size();
         at += TCandidate::RecordSize)
        records.append(
            {qFromLittleEndian<qint32>(bytes.constData() + at), int(quint8(bytes.at(at + 46)))});
    return records;
}

bool OnDisk(const TQueueNode* q, int number) {
    const auto records = RecordsOnDisk(q);
    return std::any_of(records.begin(), records.end(),
                       [number](const auto& r) { return r.first == number; });
}

// The ticket printing: at each ticket, whether its candidate was on disk right then.
class TTicketsOnDisk : public IEngineTickets {
public:
    void RenderTicket(TSetupNode*, TCandidate* c, bool) override {
        Log << u"ticket %1 %2"_s.arg(c->Number).arg(OnDisk(c->Queue, c->Number) ? u"on disk"_s
                                                                                : u"NOT on disk"_s);
    }
    void RefuseTicket(TSetupNode*, const QString& error) override { Log << u"refused "_s + error; }
    QStringList Log;
};

QStringList* LoggedWarnings = nullptr;
void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && LoggedWarnings)
        LoggedWarnings->append(text);
}

// A named pipe in place of a file's temporary: the writer stops in its open() until a reader
// comes, so that the test decides when the disk answers. The answer is then a failure (a pipe
// cannot be flushed), and the pipe is gone.
class TStalledWrite {
public:
    explicit TStalledWrite(const QString& path) : Path(QFile::encodeName(path + u".tmp"_s)) {
        Made = ::mkfifo(Path.constData(), 0600) == 0;
    }
    ~TStalledWrite() { Release(); }
    // Lets the writer go on and waits for it.
    void Release() {
        if (!Made)
            return;
        Made = false;
        const int fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        FlushDurableWrites();
        if (fd >= 0)
            ::close(fd);
        ::unlink(Path.constData());
    }
    QByteArray Path;
    bool Made = false;
};

} // namespace

class TestKeptPatients : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;
    std::unique_ptr<TTestItemNode> Box;
    TTicketsOnDisk Tickets;

    TQueueNode* Doctor() { return F->Queues->QueueByNumber(1); }
    TQueueNode* Nurse() { return F->Queues->QueueByNumber(2); }
    int Count(const QString& line) const { return int(F->Ports.Log.count(line)); }
    QString QueueFull() const { return u"alert 001 %1 0"_s.arg(IEngineAudio::AlertQueueFull); }
    QList<QByteArray> WriteWarnings() const {
        QList<QByteArray> found;
        for (const QByteArray& t : F->Ports.Texts)
            if (t.startsWith("*pQ001\x04"))
                found << t;
        return found;
    }

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        F->Start();
        F->Defaults();
        F->Tree->Ports().SetTickets(&Tickets);
        Tickets.Log.clear();
        Box = std::make_unique<TTestItemNode>(F->Tree.get(), nullptr);
        Box->KeyName = u"001"_s;
        FinishDurableWrites();
        F->Clear();
    }
    void cleanup() {
        FinishDurableWrites();
        Box.reset();
        F.reset();
    }

    void ticketOnlyForCandidateOnDisk() {
        F->Buttons->PressButton(0, Box.get());
        F->Buttons->PressButton(3, Box.get()); // urgent, ahead
        QCOMPARE(Doctor()->Candidates.size(), 2);
        // The operators see both at once; the tickets wait for the disk.
        QCOMPARE(Count(u"beep 001"_s), 2);
        QVERIFY(Tickets.Log.isEmpty());
        FinishDurableWrites();
        QCOMPARE(Tickets.Log, (QStringList{u"ticket 100 on disk"_s, u"ticket 101 on disk"_s}));
        QCOMPARE(Count(u"alert 001 %1 100"_s.arg(IEngineAudio::AlertPrintTicket)), 1);
        // A candidate deleted before its write was answered gets no ticket.
        F->Buttons->PressButton(0, Box.get());
        Doctor()->DeleteCandidate(102);
        FinishDurableWrites();
        QCOMPARE(Tickets.Log.size(), 2);
    }

    // The writer takes an urgent write (a queue file) ahead of those waiting that are not.
    void urgentWriteGoesFirst() {
        const QString folder = ProgramFolder();
        TStalledWrite stall(folder + u"/first"_s);
        QVERIFY(stall.Made);
        QStringList order;
        // Urgent too, so that it goes first whether or not the writer has taken it yet.
        WriteFileDurablyLater(
            folder + u"/first"_s, "1", [&](int) { order << u"first"_s; }, true);
        WriteFileDurablyLater(folder + u"/plain"_s, "2", [&](int) { order << u"plain"_s; });
        WriteFileDurablyLater(
            folder + u"/urgent"_s, "3", [&](int) { order << u"urgent"_s; }, true);
        stall.Release();
        FinishDurableWrites();
        QCOMPARE(order, (QStringList{u"first"_s, u"urgent"_s, u"plain"_s}));
        QCOMPARE(ReadWholeFile(folder + u"/urgent"_s), QByteArray("3"));
    }

    void unwritableFileIssuesNothingUntilWrittenAgain() {
        LoggedWarnings = new QStringList;
        const QtMessageHandler previous = qInstallMessageHandler(KeepWarnings);
        auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            delete LoggedWarnings;
            LoggedWarnings = nullptr;
        });
        F->Buttons->PressButton(0, Box.get());
        FinishDurableWrites();
        QCOMPARE(Tickets.Log, QStringList{u"ticket 100 on disk"_s});

        // The file cannot be written: a directory stands where its new contents go.
        const QString blocker = Doctor()->DataFileName() + u".tmp"_s;
        QVERIFY(QDir().mkpath(blocker));
        F->Clear();
        F->Buttons->PressButton(0, Box.get());
        QCOMPARE(Doctor()->Candidates.size(), 2);
        FinishDurableWrites();
        // The candidate went again, its number is issued again, and the box refuses.
        QCOMPARE(Doctor()->Candidates.size(), 1);
        QCOMPARE(Doctor()->NextNumber, 101);
        QCOMPARE(Count(QueueFull()), 1);
        const QString warning = Doctor()->WriteWarning();
        QVERIFY2(warning.startsWith(u"Nelze zapisovat do "_s + ProgramFolder() + u" : "_s),
                 qPrintable(warning));
        QCOMPARE(Tickets.Log.mid(1), QStringList{u"refused "_s + warning});
        QCOMPARE(WriteWarnings(), QList<QByteArray>{StationMessage::QueueWriteWarning(1, warning)});
        // The warning reads back at a station.
        const auto read = StationMessage::ReadStateMessages(WriteWarnings().first());
        QCOMPARE(read.size(), 1);
        QCOMPARE(int(read.first().Value), int(StationMessage::QueueWriteFailed));
        QCOMPARE(read.first().Text, warning);

        // Meanwhile a press issues nothing at all, and the operators work on.
        F->Clear();
        Tickets.Log.clear();
        F->Buttons->PressButton(0, Box.get());
        QCOMPARE(Doctor()->Candidates.size(), 1);
        QCOMPARE(F->Ports.Log, QStringList{QueueFull()});
        QCOMPARE(Tickets.Log, QStringList{u"refused "_s + warning});
        QVERIFY(F->Execute("*pD002"));
        QCOMPARE(int(Doctor()->Candidates.first()->State), int(TCandidate::Chosen));
        // Tried again every few seconds, still failing: said once.
        F->Tick(2 * TQueueNode::RetryTicks);
        QCOMPARE(RecordsOnDisk(Doctor()), (QList<std::pair<int, int>>{{100, 0}}));
        QVERIFY(WriteWarnings().isEmpty()); // not sent again
        // A station that joins now asks for everything and learns of it.
        QVERIFY(F->Execute("*pX"));
        QCOMPARE(WriteWarnings(), QList<QByteArray>{StationMessage::QueueWriteWarning(1, warning)});
        F->Clear();
        QCOMPARE(LoggedWarnings->filter(u"could not be written"_s).size(), 1);

        // Space returns: the next try writes the whole day, the warning goes.
        QVERIFY(QDir(blocker).removeRecursively());
        F->Clear();
        F->Tick(TQueueNode::RetryTicks);
        FinishDurableWrites();
        QCOMPARE(WriteWarnings(), QList<QByteArray>{StationMessage::QueueWriteWarning(1, {})});
        QCOMPARE(Doctor()->WriteError, 0);
        const auto records = RecordsOnDisk(Doctor());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().first, 100);
        QVERIFY(records.first().second == TCandidate::Chosen ||
                records.first().second == TCandidate::Calling);
        Tickets.Log.clear();
        F->Buttons->PressButton(0, Box.get());
        FinishDurableWrites();
        QCOMPARE(Tickets.Log, QStringList{u"ticket 101 on disk"_s});
    }

    void callWaitsForTheLastCallsWrite() {
        Doctor()->NewCandidate(1, 1, {});
        Nurse()->NewCandidate(2, 1, {});
        QVERIFY(F->Execute("*pD002"));
        QVERIFY(F->Execute("*pD004"));
        FinishDurableWrites();
        F->Clear();
        TStalledWrite stall(Doctor()->DataFileName());
        QVERIFY(stall.Made);
        TCandidate* first = Doctor()->Candidates.first();
        TCandidate* second = Nurse()->Candidates.first();
        F->Tree->OnTimer();
        // The call itself does not wait: its door and display go at once.
        QCOMPARE(int(first->State), int(TCandidate::Calling));
        QVERIFY(std::count(F->Ports.Doors.begin(), F->Ports.Doors.end(),
                           std::pair<int, int>{IEngineDevices::DoorCallStarted, 2}) == 1);
        // The next call waits while the disk has not answered.
        for (int i = 0; i < 5; ++i)
            F->Tree->OnTimer();
        QCOMPARE(int(second->State), int(TCandidate::Chosen));
        stall.Release();
        F->Tree->OnTimer();
        QCOMPARE(int(second->State), int(TCandidate::Calling));
    }

    void warningNamesTheCause_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << ENOSPC << u"Nelze zapisovat do /srv/l : disk je plný"_s;
        QTest::newRow("quota") << EDQUOT << u"Nelze zapisovat do /srv/l : disk je plný"_s;
        QTest::newRow("read-only")
            << EROFS << u"Nelze zapisovat do /srv/l : disk je jen pro čtení"_s;
        QTest::newRow("no right") << EACCES
                                  << u"Nelze zapisovat do /srv/l : chybí oprávnění k zápisu"_s;
    }
    void warningNamesTheCause() {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(TQueueNode::WriteWarningFor(u"/srv/l"_s, error), text);
    }
};

QTEST_GUILESS_MAIN(TestKeptPatients)
#include "tst_keptpatients.moc"
