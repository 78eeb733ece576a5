// The day's served candidates of a queue: counted from arrival, first call and done, kept in
// the data file across a restart, carried by "*pK" and shown by the queue frame.

#include "queuefixture.h"

#include "engine/commands.h"
#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/stationmessage.h"
#include "operator/framefronta.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Monday(QDate(2025, 3, 3), QTime(8, 0));

class THost : public IFrameHost {
public:
    bool IsOpened() const override { return true; }
    void PassCommand(const QByteArray&) override {}
    int QueueCount() const override { return 1; }
    void FrameLookChanged(TFrameFronta*) override {}
    void FrameNameChanged(TFrameFronta*, const QString&) override {}
};

} // namespace

class TestServed : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TQueueFixture> F;

    // Runs "minute:action" steps on the queue's first candidate (ticket 100): I a ticket,
    // C the next call (chosen, called, invitation over), N did not come, D marked done,
    // E moved to the end, X "Další" again (which finishes the called one).
    TQueueNode* Play(const QString& script) {
        TQueueNode* q = F->Queue(1, 100, 999, 10, 2);
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(u':');
            F->SetNow(Monday.addSecs(parts[0].toInt() * 60));
            TCandidate* c = q->FindCandidate(100);
            switch (parts[1].at(0).unicode()) {
            case u'I':
                q->NewCandidate(1, 1, {});
                break;
            case u'C':
                q->CallNext();
                TQueueFixture::RunCall(F->Queues, c);
                break;
            case u'N':
                q->NotCome();
                break;
            case u'D':
                q->MarkDone(100);
                break;
            case u'E':
                q->MoveToEnd(100);
                break;
            case u'X':
                q->CallNext();
                break;
            }
        }
        return q;
    }

private slots:
    void init() {
        F = std::make_unique<TQueueFixture>();
        F->Start();
    }
    void cleanup() { F.reset(); }

    void countsEachServedCandidateOnce_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("served");
        QTest::addColumn<int>("waitMinutes");
        QTest::addColumn<int>("serveMinutes");
        QTest::newRow("called, then the next call") << u"0:I 20:C 35:X"_s << 1 << 20 << 15;
        QTest::newRow("called, marked done") << u"0:I 5:C 17:D"_s << 1 << 5 << 12;
        // Serving starts with the call that brought it in.
        QTest::newRow("called again after not coming")
            << u"0:I 10:C 12:N 30:C 40:D"_s << 1 << 10 << 10;
        QTest::newRow("done without a call") << u"0:I 25:D"_s << 1 << 25 << 0;
        QTest::newRow("done twice counts once") << u"0:I 5:C 10:D 11:E 20:C 30:D"_s << 1 << 5 << 5;
        QTest::newRow("never came") << u"0:I 5:C 6:N 10:C 11:N 15:C 16:N"_s << 0 << 0 << 0;
        QTest::newRow("only waiting") << u"0:I 5:C"_s << 0 << 0 << 0;
    }
    void countsEachServedCandidateOnce() {
        QFETCH(QString, script);
        QFETCH(int, served);
        QFETCH(int, waitMinutes);
        QFETCH(int, serveMinutes);
        TQueueNode* q = Play(script);
        QCOMPARE(q->ServedCount, served);
        QCOMPARE(q->WaitMinutes, waitMinutes);
        QCOMPARE(q->ServeMinutes, serveMinutes);
        QCOMPARE(q->AverageServeMinutes(), double(serveMinutes));
        const StationMessage::TQueueState s = EngineCommands::QueueState(*q);
        QCOMPARE(s.ServedCount, served);
        QCOMPARE(s.AverageWait, waitMinutes);
        QCOMPARE(s.AverageServe, serveMinutes);
    }

    // Averages over several candidates keep their seconds: 3 served with 1.5, 2 and 2.5
    // minutes of serving average exactly 2, and the figures survive a restart of the same day
    // although the finished candidates were trimmed from the list.
    void aRestartOnTheSameDayKeepsTheDay() {
        TQueueNode* q = F->Queue(1, 100, 999, 0, 2);
        for (int i = 0; i < 4; ++i)
            q->NewCandidate(1, 1, {});
        int second = 0;
        for (int served : {90, 120, 150}) {
            F->SetNow(Monday.addSecs(600 + second));
            q->CallNext();
            TQueueFixture::RunCall(F->Queues, q->Candidates.first());
            second += served;
            F->SetNow(Monday.addSecs(600 + second));
            q->MarkDone(q->Candidates.first()->Number);
            q->TrimHistory();
        }
        QCOMPARE(q->Candidates.size(), 1);
        QCOMPARE(q->ServedCount, 3);
        QCOMPARE(q->AverageServeMinutes(), 2.0);
        QCOMPARE(q->ServeMinutes, 6);
        // 10, 11.5 and 13.5 minutes of waiting.
        QCOMPARE(q->WaitMinutes, 35);
        q->SaveData();
        const QByteArray file = ReadWholeFile(q->DataFileName());
        QCOMPARE(file.size(),
                 TQueueNode::HeaderSize + TCandidate::RecordSize + TQueueNode::TallySize);

        F->SetNow(Monday.addSecs(3600));
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QCOMPARE(q->ServedCount, 3);
        QCOMPARE(q->AverageServeMinutes(), 2.0);
        QCOMPARE(q->WaitMinutes, 35);
        QCOMPARE(EngineCommands::QueueState(*q).AverageWait, 12);
        // And it goes on counting from there.
        F->SetNow(Monday.addSecs(3700));
        q->MarkDone(q->Candidates.first()->Number);
        QCOMPARE(q->ServedCount, 4);

        F->SetNow(Monday.addDays(1));
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QCOMPARE(q->ServedCount, 0);
        QCOMPARE(q->WaitMinutes, 0);
        QCOMPARE(q->ServeMinutes, 0);
    }

    // A file without the tally (written before it existed), or with a damaged one, gets it
    // from its finished candidates; a program that knows only the records reads the file as
    // before.
    void aFileWithoutTheTallyCountsItsFinishedCandidates_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("none") << QByteArray();
        QByteArray negative("Srv1\x05\0\0\0\xff\xff\xff\xff\0\0\0\0", 16);
        QTest::newRow("negative") << negative;
        QTest::newRow("other mark") << QByteArray("Xrv1\x05\0\0\0\0\0\0\0\0\0\0\0", 16);
    }
    void aFileWithoutTheTallyCountsItsFinishedCandidates() {
        QFETCH(QByteArray, tail);
        TQueueNode* q = F->Queue(1);
        QList<TCandidate*> list;
        for (int i = 0; i < 3; ++i) {
            auto* c = new TCandidate(nullptr, nullptr);
            c->Number = 100 + i;
            c->Issued = DateTimeNumber::FromDateTime(Monday);
            c->FirstCall = DateTimeNumber::FromTime(QTime(8, 10));
            c->LastCall = c->FirstCall;
            c->DoneAt = DateTimeNumber::FromTime(QTime(8, 10 + 4 * i));
            c->State = i < 2 ? TCandidate::Done : TCandidate::NotCame;
            list << c;
        }
        QVERIFY(WriteFileDurably(q->DataFileName(),
                                 TQueueNode::ComposeData(TSetupTree::VersionNumber(),
                                                         DateTimeNumber::FromDate(Monday.date()),
                                                         103, list) +
                                     tail));
        qDeleteAll(list);
        F->Start();
        q = F->Queues->QueueByNumber(1);
        QCOMPARE(q->Candidates.size(), 3);
        QCOMPARE(q->ServedCount, 2);
        QCOMPARE(q->WaitMinutes, 20);
        QCOMPARE(q->ServeMinutes, 4);
    }

    // The frame shows the day's figures that "*pK" carries.
    void theFrameShowsTheDay() {
        TQueueNode* q = Play(u"0:I 20:C 35:X"_s);
        QByteArray text;
        StationMessage::AppendQueueState(text, EngineCommands::QueueState(*q));
        THost host;
        TFrameFronta frame(q->Mask(), &host);
        frame.show();
        frame.ReceiveText(text);
        QCOMPARE(frame.OsetrenoLb->text(), u"1"_s);
        QCOMPARE(frame.CekaniLb->text(), u"0:20"_s);
        QCOMPARE(frame.OsetreniLb->text(), u"0:15"_s);
        for (QLabel* label : {frame.OsetrenoLb, frame.CekaniLb, frame.OsetreniLb})
            QVERIFY(label->isVisible());
    }
};

QTEST_MAIN(TestServed)
#include "tst_served.moc"
