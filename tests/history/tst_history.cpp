// The history through the queues' real operations, with the engine's clock set by the test and
// history.db on disk: one row per candidate with its final state and times, never the note; a
// restart brings back what the file lost; old days go; a disk that refuses does not stop the
// queues and nothing is lost once it writes again.

#include "queues/queuefixture.h"

#include "engine/buttonsnode.h"
#include "engine/durablefile.h"
#include "engine/statisticsnode.h"
#include "history/historydb.h"
#include "history/historyrecorder.h"
#include "store/storepaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QDate kDay(2025, 3, 3);

QDateTime At(int hour, int minute) {
    return QDateTime(kDay, QTime(hour, minute));
}

std::vector<THistoryRow> ReadRows(QDate from, QDate to, const QString& queue = {}) {
    FinishDurableWrites();
    THistoryDb db;
    if (!db.Open(THistoryDb::DefaultPath(), false))
        return {};
    return db.Rows(from, to, queue);
}

// The row of the ticket number; a failure when there is none or more than one.
const THistoryRow* RowOf(const std::vector<THistoryRow>& rows, int number) {
    const THistoryRow* found = nullptr;
    for (const THistoryRow& row : rows)
        if (row.Trace.Number == number) {
            if (found)
                return nullptr;
            found = &row;
        }
    return found;
}

// Every byte the history keeps on disk.
QByteArray HistoryBytes() {
    FinishDurableWrites();
    QByteArray all;
    for (const char* tail : {"", "-wal", "-shm"}) {
        QFile f(THistoryDb::DefaultPath() + QString::fromLatin1(tail));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

void WithHistory(TQueueFixture& f) {
    f.BeforeBuild = [](TSetupTree& tree) { tree.Ports().SetHistory(new THistoryRecorder(&tree)); };
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // A morning of two queues: ordinary, urgent and hand-entered tickets, calls, a not-come, a
    // move to the other queue, a delete, a door entry and a press taken back. Every candidate
    // has one row with its final state and times; the note is nowhere in the history, its CSV
    // or its JSON; "Jeden trvá" counts the first call to done.
    void dayOfTwoQueues() {
        TQueueFixture f;
        WithHistory(f);
        TQueuesNode* queues = f.Start();
        TQueueNode* doctor = f.Queue(1, 100, 999, 10, 0);
        TQueueNode* nurse = f.Queue(2, 10, 99, 10, 0);

        f.SetNow(At(8, 0));
        doctor->NewCandidate(1, TCandidate::Ordinary, {}); // 100
        f.SetNow(At(8, 5));
        doctor->NewCandidate(2, TCandidate::Urgent, {}); // 101
        f.SetNow(At(8, 10));
        doctor->NewCandidate(1, TCandidate::Ordinary, TButtonsNode::ManualNote()); // 102
        f.SetNow(At(8, 15));
        doctor->NewCandidate(1, TCandidate::Ordinary, {}); // 103
        doctor->SetNote(103, u"Alergie XQZW"_s);
        f.SetNow(At(8, 20));
        doctor->NewCandidate(1, TCandidate::Ordinary, {}); // 104
        f.SetNow(At(8, 25));
        doctor->WithdrawCandidate(doctor->NewCandidate(1, TCandidate::Ordinary, {})); // 105

        f.SetNow(At(9, 0));
        doctor->CallNext(); // the urgent 101 first
        TQueueFixture::RunCall(queues, doctor->FindCandidate(101));
        f.SetNow(At(9, 20));
        doctor->CallNext(); // 101 done, 100 chosen
        TQueueFixture::RunCall(queues, doctor->FindCandidate(100));
        f.SetNow(At(9, 30));
        doctor->NotCome(); // 100 did not come, 102 chosen
        TQueueFixture::RunCall(queues, doctor->FindCandidate(102));
        f.SetNow(At(10, 0));
        doctor->MarkDone(102);
        f.SetNow(At(10, 5));
        doctor->MoveToQueue(103, nurse);
        f.SetNow(At(10, 10));
        doctor->DeleteCandidate(104);
        f.SetNow(At(10, 30));
        nurse->CallNext();
        TCandidate* moved = nurse->FindCandidate(103);
        QVERIFY(moved && moved->State == TCandidate::Chosen);
        moved->SetState(TCandidate::Calling);
        ++moved->CallCount;
        f.SetNow(At(10, 35));
        queues->DoorEntered(nurse->Mask());
        QCOMPARE(moved->State, quint8(TCandidate::BeingServed));
        queues->ForgetCall(moved);
        f.SetNow(At(10, 50));
        nurse->MarkDone(103);

        const std::vector<THistoryRow> rows = ReadRows(kDay, kDay);
        QCOMPARE(int(rows.size()), 5); // 100-104, none twice; the press taken back has none
        struct TExpect {
            int Number;
            QString Queue, State, Kind, Wait, Serve, Door;
        };
        const TExpect expected[] = {
            {100, u"001"_s, u"Nepřišel"_s, u"běžný"_s, u"80"_s, {}, {}},
            {101, u"001"_s, u"Vyřízen"_s, u"naléhavý"_s, u"55"_s, u"20"_s, {}},
            {102, u"001"_s, u"Vyřízen"_s, u"ručně"_s, u"80"_s, u"30"_s, {}},
            {103, u"002"_s, u"Vyřízen"_s, u"běžný"_s, u"135"_s, u"20"_s, u"10:35:00"_s},
            {104, u"001"_s, u"Odstraněn"_s, u"běžný"_s, {}, {}, {}},
        };
        const QStringList columns = THistoryRow::Columns();
        for (const TExpect& e : expected) {
            const THistoryRow* row = RowOf(rows, e.Number);
            QVERIFY2(row, qPrintable(QString::number(e.Number)));
            const QStringList v = row->Values();
            const QString what = QString::number(e.Number) + u": "_s + v.join(u';');
            QVERIFY2(v.at(columns.indexOf(u"date"_s)) == u"2025-03-03"_s, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"queue"_s)) == e.Queue, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"state"_s)) == e.State, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"kind"_s)) == e.Kind, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"wait_min"_s)) == e.Wait, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"serve_min"_s)) == e.Serve, qPrintable(what));
            QVERIFY2(v.at(columns.indexOf(u"door_entry"_s)) == e.Door, qPrintable(what));
        }
        QCOMPARE(RowOf(rows, 100)->Trace.Arrival, QTime(8, 0));
        QCOMPARE(RowOf(rows, 103)->Trace.QueueName, nurse->Caption);
        // Chosen by this program's own "call next": this computer; never chosen: nobody.
        QCOMPARE(RowOf(rows, 101)->Trace.Station, QSysInfo::machineHostName());
        QVERIFY(RowOf(rows, 104)->Trace.Station.isEmpty());

        // The note, and the hand-entry note, are in no byte of the history nor its exports.
        const QByteArray csv = HistoryCsv(rows);
        const QByteArray json = HistoryJson(rows);
        for (const QByteArray& bytes : {HistoryBytes(), csv, json}) {
            QVERIFY(!bytes.isEmpty());
            QVERIFY(!bytes.contains("XQZW"));
            QVERIFY(!bytes.contains(TButtonsNode::ManualNote().toUtf8()));
        }
        const QList<QByteArray> lines = csv.trimmed().split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.first().trimmed().split(';').size(), columns.size());
        const QJsonArray array = QJsonDocument::fromJson(json).array();
        QCOMPARE(array.size(), 5);
        QCOMPARE(array.at(1).toObject().value(u"wait_min"_s).toInt(), 55);
        QVERIFY(array.at(0).toObject().value(u"serve_min"_s).isNull());

        // "Jeden trvá": 101 took 20 minutes from its first call, 102 30; the nurse's 103 20.
        const TAccumulator& doctorDuration = doctor->Statistics->Block.Entries[0].Duration;
        QCOMPARE(doctorDuration.N, 2);
        QCOMPARE(doctorDuration.Sum, 50);
        QCOMPARE(nurse->Statistics->Block.Entries[kDay.dayOfWeek()].Duration.Sum, 20);
    }

    // The history lost its file (a crash before the writer came to it): the next start tells it
    // the day's candidates again from the durable queue files.
    void startRestoresTheDay() {
        TQueueFixture f;
        WithHistory(f);
        f.Start();
        TQueueNode* doctor = f.Queue(1);
        f.SetNow(At(8, 0));
        doctor->NewCandidate(1, TCandidate::Ordinary, {});
        doctor->NewCandidate(1, TCandidate::Ordinary, {});
        f.SetNow(At(8, 30));
        doctor->CallNext();
        TQueueFixture::RunCall(f.Queues, doctor->FindCandidate(100));
        f.SetNow(At(8, 40));
        doctor->MarkDone(100);
        f.Tree.reset();
        FinishDurableWrites();
        QCOMPARE(int(ReadRows(kDay, kDay).size()), 2);
        for (const char* tail : {"", "-wal", "-shm"})
            QFile::remove(THistoryDb::DefaultPath() + QString::fromLatin1(tail));

        f.SetNow(At(9, 0));
        f.Start();
        const std::vector<THistoryRow> rows = ReadRows(kDay, kDay);
        QCOMPARE(int(rows.size()), 2);
        QVERIFY(RowOf(rows, 100) && RowOf(rows, 101));
        QCOMPARE(RowOf(rows, 100)->Trace.State, int(TCandidate::Done));
        QCOMPARE(RowOf(rows, 100)->Trace.Finish, QTime(8, 40));
        QCOMPARE(RowOf(rows, 101)->Trace.State, int(TCandidate::Waiting));
    }

    // "HistoryDays" of the queues' key (400 when not stored): older days are deleted at the
    // start, the kept ones stay.
    void oldDaysGo_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("default 400") << 0 << QList<int>{401, 400, 30} << QList<int>{400, 30};
        QTest::newRow("30 days") << 30 << QList<int>{401, 31, 30, 1} << QList<int>{30, 1};
    }
    void oldDaysGo() {
        QFETCH(int, stored);
        QFETCH(QList<int>, ages);
        QFETCH(QList<int>, kept);
        TQueueFixture f;
        WithHistory(f);
        f.SetNow(At(7, 0));
        if (stored > 0) {
            TRegistry reg;
            QVERIFY(reg.OpenKey(RootKeyPath() + u"\\Queues"_s, true));
            QVERIFY(reg.WriteInteger(u"HistoryDays"_s, stored));
        }
        {
            THistoryDb db;
            QVERIFY(db.Open(THistoryDb::DefaultPath(), true));
            std::vector<THistoryRow> rows;
            for (int age : ages) {
                THistoryRow row;
                row.Trace.Day = kDay.addDays(-age);
                row.Trace.Number = age;
                row.Trace.QueueKey = u"001"_s;
                row.Trace.Arrival = QTime(8, 0);
                rows.push_back(row);
            }
            QVERIFY(db.Write(rows));
        }
        f.Start();
        QList<int> left;
        for (const THistoryRow& row : ReadRows(kDay.addDays(-1000), kDay))
            left << row.Trace.Number;
        std::sort(left.begin(), left.end(), std::greater<>());
        QCOMPARE(left, kept);
    }

    // history.db cannot be written (something else is in its place): the queues go on, the
    // failure is logged once, and once the disk takes it everything held back is written.
    void refusingDiskLosesNothing() {
        TQueueFixture f;
        WithHistory(f);
        QVERIFY(QDir().mkpath(THistoryDb::DefaultPath()));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"history .* could not be written"_s));
        f.Start();
        TQueueNode* doctor = f.Queue(1);
        f.SetNow(At(8, 0));
        doctor->NewCandidate(1, TCandidate::Ordinary, {});
        FinishDurableWrites();
        doctor->NewCandidate(1, TCandidate::Urgent, {});
        FinishDurableWrites();
        QCOMPARE(doctor->WriteError, 0);
        QCOMPARE(doctor->Candidates.size(), 2);

        QVERIFY(QDir(THistoryDb::DefaultPath()).removeRecursively());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"history .* is written again"_s));
        f.SetNow(At(8, 10));
        doctor->CallNext();
        const std::vector<THistoryRow> rows = ReadRows(kDay, kDay);
        QCOMPARE(int(rows.size()), 2);
        QVERIFY(RowOf(rows, 100) && RowOf(rows, 101));
        QCOMPARE(RowOf(rows, 101)->Trace.State, int(TCandidate::Chosen));
        QCOMPARE(QFile::permissions(THistoryDb::DefaultPath()) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions{});
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
