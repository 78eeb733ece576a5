/*
 * Checks the queue's data file on disk: a 20-byte header (version, day, next number), 102-byte
 * candidate records and a 16-byte served tally, followed byte for byte. Each test gets a fresh
 * TQueueFixture from init and calls its Start again to simulate a program restart, which reloads
 * every queue from its file. The tests cover restoring on the same day, clearing on a new day,
 * rejecting a file with another version or a damaged record, and queued writes landing in order.
 * They also check that a failed or killed write leaves the previous file whole. ReadFile flushes
 * queued durable writes first, so a test always sees what the engine has committed.
 */
#include "queuefixture.h"

#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/helpers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Flushes pending durable writes before opening, so bytes queued by StoreData or
// WriteFileDurablyLater are already on disk; a file that cannot be opened reads as empty.
QByteArray ReadFile(const QString& path) {
    FlushDurableWrites();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites a file directly, bypassing the durable-write path, so tests can plant damaged or
// foreign contents.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The fixed moment the fixture's clock starts from; later steps move it by seconds or whole days.
const QDateTime Monday(QDate(2025, 3, 3), QTime(8, 0));

} // namespace

class TestQueueFile : public QObject {
    Q_OBJECT
private:
    // Recreated for every test by init and destroyed by cleanup, so no queue or clock state
    // carries over between tests.
    std::unique_ptr<TQueueFixture> F;

private slots:
    void init() {
        F = std::make_unique<TQueueFixture>();
        F->Start();
    }
    void cleanup() { F.reset(); }

    // Checks the header and the records in two ways: first through the TBytes helpers, then by
    // reassembling one record from raw little-endian bytes.
    void fileHoldsTheLayoutByteForByte() {
        // Queue 2 hands out numbers from 10, so the two tickets below are 10 and 11 and the next
        // number stored is 12.
        TQueueNode* q = F->Queue(2, 10, 99);
        q->NewCandidate(2, 1, {});
        q->NewCandidate(3, 3, u"vložen ručně"_s);
        const QString path = ProgramFolder() + u"/Queue number 002.data"_s;
        QCOMPARE(q->DataFileName(), path);
        // 20 header bytes + 2 × 102 record bytes + 16 tally bytes = 240.
        TBytes file{ReadFile(path)};
        // The records, then the day's served tally: its mark and three zero counts.
        QCOMPARE(file.Data.size(), 20 + 2 * 102 + 16);
        QCOMPARE(file.Data.mid(20 + 2 * 102), QByteArray("Srv1").append(12, '\0'));
        // Offset 0 holds the format version as a double, offset 8 the day as a day-count double,
        // and offset 16 the next number as an int.
        QCOMPARE(file.Double(0), 1.14);
        QCOMPARE(file.Double(8), double(QDate(1899, 12, 30).daysTo(QDate(2025, 3, 3))));
        QCOMPARE(file.Int(16), 12);
        // The urgent one first; each record at its place.
        QCOMPARE(file.Int(20), 11);
        QCOMPARE(file.Byte(20 + 16), 3);
        QCOMPARE(file.Byte(20 + 17), 3);
        QCOMPARE(file.Byte(20 + 51), 12);
        QCOMPARE(file.Int(122), 10);
        QCOMPARE(file.Byte(122 + 16), 1);
        // The second record starts at 20 + 102 = 122.
        QCOMPARE(file.Int(122 + 82), 1); // FirstPosition: it came first
        // Record() must produce exactly the bytes SaveData writes for that candidate.
        QCOMPARE(file.Data.mid(20, 102), q->Candidates.at(0)->Record());
        // No temporary file stays behind.
        QCOMPARE(QDir(ProgramFolder()).entryList({u"*.tmp"_s}, QDir::Files), QStringList());

        // Every field of one whole record, with values whose bytes all differ, read from the
        // file by plain byte arithmetic.
        TCandidate* c = q->Candidates.at(0);
        // Each field gets a value whose bytes are distinct, so a field written at the wrong offset
        // or width would show up as a mismatch.
        c->Issued = 45719.25;
        c->CallStamp = -7;
        c->Reason = 4;
        c->CallCount = 0x01020304;
        c->FirstCall = 0.375;
        c->LastCall = 0.5;
        c->DoneAt = 0.625;
        c->State = TCandidate::BeingServed;
        c->PhotoId = 99999998;
        c->FirstPosition = -1;
        c->Position = 0x7f000102;
        c->EnteredAt = 0.125;
        c->EnteredPosition = 258;
        QVERIFY(q->SaveData());
        const QByteArray bytes = ReadFile(path);
        QCOMPARE(bytes.size(), 20 + 2 * 102 + 16);
        const QByteArray r = bytes.mid(20, 102);
        // Widens each byte to unsigned before shifting, so a byte of 0x80 or more does not
        // sign-extend into the higher bits.
        auto u8 = [&](int at) { return unsigned(quint8(r[at])); };
        // Assembles little-endian regardless of the host's byte order: bytes 04 03 02 01 give
        // 0x01020304.
        auto u32 = [&](int at) {
            return quint32(u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24);
        };
        // Joins two little-endian halves into the 64-bit pattern and reinterprets it as an IEEE
        // double.
        auto f64 = [&](int at) {
            const quint64 bits = quint64(u32(at)) | quint64(u32(at + 4)) << 32;
            return std::bit_cast<double>(bits);
        };
        QCOMPARE(qint32(u32(0)), 11);   // Number
        QCOMPARE(f64(4), 45719.25);     // Issued
        QCOMPARE(qint32(u32(12)), -7);  // CallStamp
        QCOMPARE(u8(16), 3u);           // Kind
        QCOMPARE(u8(17), 4u);           // Reason
        QCOMPARE(u32(18), 0x01020304u); // CallCount
        QCOMPARE(f64(22), 0.375);       // FirstCall
        QCOMPARE(f64(30), 0.5);         // LastCall
        QCOMPARE(f64(38), 0.625);       // DoneAt
        // BeingServed is stored as 4.
        QCOMPARE(u8(46), 4u);           // State
        QCOMPARE(u32(47), 99999998u);   // PhotoId
        QCOMPARE(u8(51), 12u);          // note length, Windows-1250 text, zeros
        QCOMPARE(r.mid(52, 12), QByteArray("vlo\x9e"
                                           "en ru\xe8n\xec"));
        // The note field is 30 bytes (52 to 81); whatever the text does not use must be zero.
        QCOMPARE(r.mid(64, 18), QByteArray(18, '\0'));
        QCOMPARE(qint32(u32(82)), -1);  // FirstPosition
        QCOMPARE(u32(86), 0x7f000102u); // Position
        QCOMPARE(f64(90), 0.125);       // EnteredAt
        QCOMPARE(u32(98), 258u);        // EnteredPosition
        // The other record is untouched.
        QCOMPARE(bytes.mid(122), file.Data.mid(122));
    }

    void restartOnTheSameDayRestoresTheQueue() {
        // Four tickets, 100 to 103, so NextNumber becomes 104 and must survive the restart.
        TQueueNode* q = F->Queue(1, 100, 999);
        for (int i = 0; i < 4; ++i)
            q->NewCandidate(1, 1, {});
        q->CallNext();
        TQueueFixture::RunCall(F->Queues, q->Candidates.at(0));
        q->CallNext(); // 100 done, 101 chosen
        q->Candidates.at(1)->SetState(TCandidate::Calling);
        q->Candidates.at(1)->CallCount = 1;
        q->MoveToEnd(102); // 102 waits at the end
        // A candidate is still in Calling, so nobody new is chosen; the saved state holds one
        // active call.
        q->CallNext();     // nothing: 101 is being called
        q->SaveData();
        const QList<int> numbers = TQueueFixture::Numbers(q);
        const QList<int> states = TQueueFixture::States(q);
        const QByteArray record = q->Candidates.at(1)->Record();

        F->SetNow(Monday.addSecs(3600));
        // Starts with an empty door log, so only messages sent by the restart are compared.
        F->Devices.Doors.clear();
        F->Start();
        F->Queues->Ticks = 0;
        TQueueNode* back = F->Queues->QueueByNumber(1);
        QVERIFY(back);
        QCOMPARE(TQueueFixture::Numbers(back), numbers);
        QCOMPARE(TQueueFixture::States(back), states);
        QCOMPARE(back->NextNumber, 104);
        // Only the first 12 bytes (Number, Issued, CallStamp) are compared; the rest of the record
        // may change when the call is restarted.
        QCOMPARE(back->Candidates.at(1)->Record().mid(0, 12), record.mid(0, 12));
        // The call runs again: back on the call list, the door told a call started.
        QCOMPARE(F->Queues->CallList, (QList<TCandidate*>{back->Candidates.at(1)}));
        QCOMPARE(F->Queues->LastCalled, 101);
        // Exactly one door message, the same one a freshly started call sends.
        QCOMPARE(F->Devices.Doors, (std::vector<std::pair<int, int>>{{2, 2}}));
    }

    // Reloading while a call is active must end the old call and start it again. The door then
    // gets one end and one start instead of a second hold, and the call list keeps a single entry.
    void reloadDuringACallCountsTheDoorHoldOnce() {
        TQueueNode* q = F->Queue(1);
        q->NewCandidate(1, 1, {});
        q->NewCandidate(1, 1, {});
        q->CallNext();
        q->Candidates.at(0)->SetState(TCandidate::Calling);
        q->SaveData();
        // The editor saves: the queue reloads the day's candidates.
        F->Devices.Doors.clear();
        q->Reload();
        QCOMPARE(q->Candidates.size(), 2);
        QCOMPARE(F->Queues->CallList.size(), 1);
        // The entry must point at the reloaded candidate object, not the one Reload replaced.
        QCOMPARE(F->Queues->CallList.first(), q->Candidates.at(0));
        QCOMPARE(F->Devices.Doors, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    }

    void aNewDayStartsEmptyAndRemovesThePhotos() {
        TQueueNode* q = F->Queue(1, 100, 999);
        F->Queue(2, 10, 99)->NewCandidate(2, 1, {});
        q->NewCandidate(1, 1, {});
        q->NewCandidate(1, 1, {});
        QDir photos(ProgramFolder() + u"/Fotky"_s);
        QVERIFY(photos.mkpath(u"."_s));
        // Files ending in .jpg are removed whatever their letter case; other files in the folder
        // are kept.
        for (const QString& name : {u"1.jpg"_s, u"22.JPG"_s, u"Kamera.EXE"_s})
            WriteFile(photos.filePath(name), "x");

        // Restarting one day later discards the previous day's candidates and numbering.
        F->SetNow(Monday.addDays(1));
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QVERIFY(q->Candidates.isEmpty());
        QCOMPARE(q->TakeNumber(), 100);
        QCOMPARE(photos.entryList(QDir::Files), QStringList{u"Kamera.EXE"_s});
        // Both files now belong to the new day, so a restart today keeps today's photos,
        // even of the queue that got no ticket yet.
        TBytes nurse{ReadFile(ProgramFolder() + u"/Queue number 002.data"_s)};
        QCOMPARE(DateTimeNumber::ToDate(nurse.Double(8)), QDate(2025, 3, 4));
        // A photo made after the new day began must survive a second restart on that same day.
        WriteFile(photos.filePath(u"5.jpg"_s), "x");
        F->Start();
        QVERIFY(photos.exists(u"5.jpg"_s));
    }

    void aReloadAfterMidnightStartsTheDayEmpty() {
        TQueueNode* q = F->Queue(1, 100, 999);
        for (int i = 0; i < 3; ++i)
            q->NewCandidate(1, 1, {});
        q->CallNext();
        q->Candidates.at(0)->SetState(TCandidate::Calling);
        q->SaveData();
        QCOMPARE(F->Queues->CallList.size(), 1);
        QDir photos(ProgramFolder() + u"/Fotky"_s);
        QVERIFY(photos.mkpath(u"."_s));
        WriteFile(photos.filePath(u"1.jpg"_s), "x");

        // The program runs on past midnight; the editor's save reloads the queue.
        F->SetNow(Monday.addDays(1));
        F->Devices.Doors.clear();
        F->Devices.Cleared.clear();
        q->Reload();
        QVERIFY(q->Candidates.isEmpty());
        QVERIFY(F->Queues->CallList.isEmpty());
        // Each discarded ticket is cleared from the displays, from the last issued down to the
        // first.
        QCOMPARE(F->Devices.Cleared, (QList<int>{102, 101, 100}));
        QCOMPARE(F->Devices.Doors, (std::vector<std::pair<int, int>>{{1, 2}})); // call ended
        QCOMPARE(q->NextNumber, 100);
        QVERIFY(!photos.exists(u"1.jpg"_s));
        TBytes file{ReadFile(q->DataFileName())};
        // Only the header and the tally remain: 20 + 16 bytes.
        QCOMPARE(file.Data.size(), 20 + 16);
        QCOMPARE(DateTimeNumber::ToDate(file.Double(8)), QDate(2025, 3, 4));
        QCOMPARE(file.Int(16), 100);
    }

    void aFileOfAnotherVersionIsIgnoredAndOverwritten() {
        TQueueNode* q = F->Queue(1);
        q->NewCandidate(1, 1, {});
        const QString path = q->DataFileName();
        QByteArray bytes = ReadFile(path);
        const double old = 1.13;
        // Overwrites the version double at offset 0, so the header no longer matches the current
        // format.
        std::memcpy(bytes.data(), &old, 8); // little-endian machine
        WriteFile(path, bytes);
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QVERIFY(q->Candidates.isEmpty());
        // The discarded file also loses its next number, so numbering starts again at the queue's
        // first value.
        QCOMPARE(q->NextNumber, 100);
        q->NewCandidate(1, 1, {});
        QCOMPARE(TBytes{ReadFile(path)}.Double(0), 1.14);
        QCOMPARE(ReadFile(path).size(), 20 + 102 + 16);
    }

    void loadingStopsAtTheFirstInvalidRecord_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("loaded");
        // Record 2 of 3 damaged.
        QTest::newRow("number 1000") << 20 + 102 << QByteArray("\xe8\x03\0\0", 4) << 1;
        QTest::newRow("state 9") << 20 + 102 + 46 << QByteArray("\x09") << 1;
        QTest::newRow("kind 4") << 20 + 102 + 16 << QByteArray("\x04") << 1;
        // An invalid state in the very first record leaves nothing loaded.
        QTest::newRow("first record") << 20 + 46 << QByteArray("\xff") << 0;
        // A cut-off last record is not read.
        QTest::newRow("truncated") << -50 << QByteArray() << 2;
    }
    void loadingStopsAtTheFirstInvalidRecord() {
        QFETCH(int, offset);
        QFETCH(QByteArray, patch);
        QFETCH(int, loaded);
        TQueueNode* q = F->Queue(1);
        for (int i = 0; i < 3; ++i)
            q->NewCandidate(1, 1, {});
        const QString path = q->DataFileName();
        QByteArray bytes = ReadFile(path);
        if (offset < 0)
            bytes.chop(-offset);
        else
            bytes.replace(offset, patch.size(), patch);
        WriteFile(path, bytes);
        F->Devices.Cleared.clear();
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QCOMPARE(q->Candidates.size(), loaded);
        // The header's next number is kept even when records are dropped.
        QCOMPARE(q->NextNumber, 103);
        // The discarded record clears nobody's number on the displays.
        QVERIFY(!F->Devices.Cleared.contains(1000));
    }

    // Writes queued by the engine land in their order, the newest of a path last; a reader and
    // a direct save see them done.
    void queuedWritesLandInOrder() {
        const QString a = ProgramFolder() + u"/a.bin"_s;
        const QString b = ProgramFolder() + u"/b.bin"_s;
        // Fifty queued writes to each of two paths; only the last one per path may be visible in
        // the end.
        for (int i = 0; i < 50; ++i) {
            WriteFileDurablyLater(a, QByteArray::number(i));
            WriteFileDurablyLater(b, QByteArray::number(100 + i));
        }
        // ReadWholeFile must wait for the queued writes, so it sees the last value, 49.
        QCOMPARE(ReadWholeFile(a), QByteArray("49"));
        WriteFileDurablyLater(b, "late");
        FlushDurableWrites();
        QCOMPARE(ReadFile(b), QByteArray("late"));
        // A queued write of the queue's file does not overwrite a later direct save.
        TQueueNode* q = F->Queue(1);
        q->NewCandidate(1, 1, {});
        // StoreData only queues the one-record contents; the direct SaveData that follows writes
        // two records, and the queued write must not replace them later.
        q->StoreData();
        q->NewCandidate(1, 1, {});
        QVERIFY(q->SaveData());
        QCOMPARE(ReadFile(q->DataFileName()).size(), 20 + 2 * 102 + 16);
    }

    void aFailedSaveKeepsTheOldFile() {
        TQueueNode* q = F->Queue(1);
        q->NewCandidate(1, 1, {});
        const QByteArray before = ReadFile(q->DataFileName());
        // The temporary file cannot be created.
        QVERIFY(QDir().mkpath(q->DataFileName() + u".tmp"_s));
        q->NewCandidate(1, 1, {});
        QVERIFY(!q->SaveData());
        // The failed save leaves the previous contents in place.
        QCOMPARE(ReadFile(q->DataFileName()), before);
        QVERIFY(QDir().rmdir(q->DataFileName() + u".tmp"_s));
        QVERIFY(q->SaveData());
        QCOMPARE(ReadFile(q->DataFileName()).size(), 20 + 2 * 102 + 16);
    }

    // A writer killed at any moment leaves a file that loads whole: either the previous or
    // the next complete contents. The child writes lists of 1 to 60 candidates with
    // NextNumber equal to the count, so a loaded file tells whether it is complete.
    void killingTheWriterNeverLeavesAHalfFile() {
        TQueueNode* q = F->Queue(1);
        const QString path = q->DataFileName();
        // Candidates carry no times; only the count varies between the composed files.
        const double today = DateTimeNumber::FromDate(Monday.date());
        // Builds file contents without any queue; the candidates have no parents and are deleted
        // once composed.
        auto compose = [today](int count) {
            QList<TCandidate*> list;
            for (int i = 0; i < count; ++i) {
                auto* c = new TCandidate(nullptr, nullptr);
                c->Number = 100 + i;
                c->Note = u"Poznámka %1"_s.arg(i);
                list << c;
            }
            QByteArray bytes =
                TQueueNode::ComposeData(TSetupTree::VersionNumber(), today, count, list);
            qDeleteAll(list);
            return bytes;
        };
        // A valid one-candidate file exists before any child runs, so a kill before the child's
        // first write still leaves a loadable file.
        QVERIFY(WriteFileDurably(path, compose(1)));
        QList<QByteArray> files;
        for (int n = 1; n <= 60; ++n)
            files << compose(n);

        // A fixed seed keeps the kill delays the same on every run.
        QRandomGenerator random(12345);
        int seen = 0;
        for (int round = 0; round < 20; ++round) {
            pid_t child = ::fork();
            QVERIFY(child >= 0);
            // The child cycles through the 60 prepared files in the order (i × 7 + round × 13) mod
            // 60 until it is killed or finishes.
            if (child == 0) {
                for (int i = 0; i < 100000; ++i)
                    WriteFileDurably(path, files.at((i * 7 + round * 13) % files.size()));
                ::_exit(0);
            }
            ::usleep(useconds_t(1000 + random.bounded(30000)));
            ::kill(child, SIGKILL);
            // Reaping the child makes sure it has stopped before the parent reads the file.
            int status = 0;
            ::waitpid(child, &status, 0);

            q->LoadData();
            const int count = int(q->Candidates.size());
            QVERIFY2(
                count >= 1 && q->NextNumber == count,
                qPrintable(u"round %1: %2 candidates, NextNumber %3"_s.arg(round).arg(count).arg(
                    q->NextNumber)));
            // Besides the count check, the file must equal, byte for byte, one of the prepared
            // contents.
            QCOMPARE(ReadFile(path), files.at(count - 1));
            seen += count;
        }
        QVERIFY(seen > 0);
    }
};

// No GUI is needed, since only files and engine objects are tested.
QTEST_GUILESS_MAIN(TestQueueFile)
#include "tst_queuefile.moc"
