// Queue numbers stay within the masks that three digits can carry: numbering of new queues and
// stored keys above 9.

#include "commands/commandfixture.h"
#include "engine/durablefile.h"
#include "engine/helpers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StationMessage;

namespace {

QString QueueFile(const QString& key, const QString& extension) {
    FlushDurableWrites(); // the engine's queued writes are on disk first
    return AbsoluteFromProgram(u"Queue number "_s + key + extension);
}

QStringList Keys(const TQueuesNode* queues) {
    QStringList keys;
    for (const TQueueNode* q : queues->Queues())
        keys << q->KeyName;
    keys.sort();
    return keys;
}

} // namespace

class TestQueueNumbers : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;

    // Every queue's messages read back in step, and a command reaches each queue.
    void CheckEveryQueueWorks() {
        int malformed = 0;
        const QByteArray all = EngineCommands::ComposeBroadcast(*F->Tree, F->Queues->AllQueues(),
                                                                TQueuesNode::FullList + 4 + 8);
        const QList<TStateMessage> messages = ReadStateMessages(all, &malformed);
        QCOMPARE(malformed, 0);
        for (TQueueNode* q : F->Queues->Queues()) {
            QVERIFY2(q->Mask() >= 2 && q->Mask() <= 512, qPrintable(q->KeyName));
            QVERIFY(FindCandidateList(messages, q->Mask()).Present);
            q->NewCandidate(1, 1, {});
            const int number = q->Candidates.last()->Number;
            QVERIFY(F->Execute(DeleteCandidate(q->Mask(), number)));
            QVERIFY(!q->FindCandidate(number));
        }
    }

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        F->Start();
        for (int n = 1; n <= 8; ++n)
            F->Queue(n);
        F->Clear();
    }
    void cleanup() { F.reset(); }

    // With 001-008: delete 001, add: 009; delete 002, add: not 010 but the lowest free, 001,
    // which starts empty although the deleted 001 left its files.
    void newQueueTakesTheLowestFreeNumber() {
        F->Queues->QueueByNumber(1)->NewCandidate(1, 1, {});
        QVERIFY(QFile::exists(QueueFile(u"001"_s, u".data"_s)));
        F->Queues->RemoveChild(F->Queues->QueueByNumber(1));
        QCOMPARE(F->Queues->AddNode()->KeyName, u"009"_s);
        F->Queues->RemoveChild(F->Queues->QueueByNumber(2));
        TSetupNode* added = F->Queues->AddNode();
        QCOMPARE(added->KeyName, u"001"_s);
        QCOMPARE(added->Mask(), 2);
        QVERIFY(F->Queues->QueueByNumber(1)->Candidates.isEmpty());
        QCOMPARE(Keys(F->Queues), (QStringList{u"001"_s, u"003"_s, u"004"_s, u"005"_s, u"006"_s,
                                               u"007"_s, u"008"_s, u"009"_s}));
        CheckEveryQueueWorks();
        // And after a restart.
        F->Start();
        CheckEveryQueueWorks();
    }

    // A key above 9 (an old backup, a hand edit) loads under a free number, once, with its
    // candidates and statistics.
    void storedHighKeyIsRenumbered() {
        TQueueNode* q = F->Queues->QueueByNumber(3);
        q->Caption = u"Odběry"_s;
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(q->KeyPath(), true));
            reg.WriteString(u"Name"_s, u"Odběry"_s);
        }
        q->NewCandidate(1, 1, {});
        q->NewCandidate(1, 1, {});
        QVERIFY(q->SaveData());
        QFile stat(QueueFile(u"003"_s, u".stat"_s));
        QVERIFY(stat.open(QIODevice::WriteOnly));
        stat.write(QByteArray(392, '\1'));
        stat.close();
        F->Tree.reset();
        // Move queue 003 to key 010 by hand, and delete queue 004.
        const QString queues = RootKeyPath(0) + u"\\Queues\\"_s;
        {
            TConfigStore& store = TConfigStore::Hive(THive::Machine);
            const qint64 from = store.FindKey(queues + u"003"_s);
            const qint64 to = store.CreateKey(queues + u"010"_s);
            QVERIFY(from && to);
            for (const TRegValue& v : store.Values(from))
                QVERIFY(store.WriteValue(to, v.Name, v.Type, v.Data));
            QVERIFY(store.DeleteKey(queues + u"003"_s));
            QVERIFY(store.DeleteKey(queues + u"004"_s));
        }
        for (const QString& extension : {u".data"_s, u".stat"_s})
            QVERIFY(QFile::rename(QueueFile(u"003"_s, extension), QueueFile(u"010"_s, extension)));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"key 010 .* loaded as 003"_s));
        F->Start();
        TQueueNode* moved = F->Queues->QueueByNumber(3);
        QVERIFY(moved);
        QCOMPARE(moved->Caption, u"Odběry"_s);
        QCOMPARE(moved->Candidates.size(), 2);
        QCOMPARE(Keys(F->Queues), (QStringList{u"001"_s, u"002"_s, u"003"_s, u"005"_s, u"006"_s,
                                               u"007"_s, u"008"_s}));
        TRegistry reg;
        QVERIFY(!reg.KeyExists(queues + u"010"_s));
        for (const QString& extension : {u".data"_s, u".stat"_s}) {
            QVERIFY(!QFile::exists(QueueFile(u"010"_s, extension)));
            QVERIFY(QFile::exists(QueueFile(u"003"_s, extension)));
        }
        QFile statAfter(QueueFile(u"003"_s, u".stat"_s));
        QVERIFY(statAfter.open(QIODevice::ReadOnly));
        QCOMPARE(statAfter.readAll(), QByteArray(392, '\1'));
        CheckEveryQueueWorks();
        // Once: the next start finds nothing to move.
        F->Start();
        QCOMPARE(F->Queues->QueueByNumber(3)->Candidates.size(), 2);
    }

    // No mask for a number that three digits cannot carry.
    void numbersAboveNineHaveNoMask() {
        QVERIFY(!F->Queues->CreateQueue(10, u"Deset"_s, 1, 99, 5, 3));
        QCOMPARE(F->Queues->Queues().size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestQueueNumbers)
#include "tst_queuenumbers.moc"
