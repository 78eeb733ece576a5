// The queue files' fuzz entry: a program starts on a damaged data or statistics file of its
// queue. The start loads only valid candidates, the queue works on, and what it saves loads
// back the same.
//
// The first byte: bit 0 puts a valid header (this version, today) before the data file,
// bit 1 sends the bytes to the statistics file instead, bit 2 to both.

#include "fuzzentry.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/helpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/userprompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// What a restart keeps: the numbering, the day's served tally, and each candidate (a call in
// progress gets its time again).
QList<QString> Summary(const TQueueNode* q) {
    QList<QString> list{u"next %1 served %2 %3 %4"_s.arg(q->NextNumber)
                            .arg(q->ServedCount)
                            .arg(q->WaitMinutes)
                            .arg(q->ServeMinutes)};
    for (const TCandidate* c : q->Candidates)
        list << u"%1 %2 %3 %4"_s.arg(c->Number).arg(c->State).arg(c->Reason).arg(c->Note);
    return list;
}

class TNoDialogs final : public IUserPrompt {
public:
    bool Confirm(const QString&) override { std::abort(); }
    void Inform(const QString&) override { std::abort(); }
};

struct TFolder {
    TFolder() {
        static int argc = 1;
        static char name[] = "lobrana-fuzz-queuefiles";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        const QString base = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
        Dir = std::make_unique<QTemporaryDir>(base + u"/lobrana-fuzz-XXXXXX"_s);
        qputenv("LOBRANA_HOME", Dir->filePath(u"home"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Dir->filePath(u"config"_s).toLocal8Bit());
        QDir().mkpath(Dir->filePath(u"home"_s));
        // A fixed day, so that kept inputs stay "today".
        TClock::SetSource([] { return QDateTime(QDate(2025, 3, 3), QTime(9, 30)); });
        TSetupTree tree;
        tree.Ports().SetPrompt(&Prompt);
        tree.BuildTree();
        tree.Timer().stop();
        tree.QueuesNode->CreateQueue(1, u"K lékaři"_s, 100, 999, 5, 3);
    }
    std::unique_ptr<QTemporaryDir> Dir;
    TNoDialogs Prompt;
};

void Write(const QString& name, const QByteArray& bytes) {
    QFile f(AbsoluteFromProgram(name));
    Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Header() {
    QByteArray header(16, '\0');
    qToLittleEndian(TSetupTree::VersionNumber(), header.data());
    qToLittleEndian(DateTimeNumber::FromDate(TClock::Now().date()), header.data() + 8);
    return header;
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    // Removed at the end of the run with its folder.
    static TFolder folder;
    if (size < 1)
        return 0;
    const int flags = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool toStat = flags & 6;
    const bool toData = !(flags & 2) || (flags & 4);
    FlushDurableWrites(); // nothing of the last input lands over this one
    QFile::remove(AbsoluteFromProgram(u"Queue number 001.data"_s));
    QFile::remove(AbsoluteFromProgram(u"Queue number 001.stat"_s));
    if (toStat)
        Write(u"Queue number 001.stat"_s, bytes);
    if (toData)
        Write(u"Queue number 001.data"_s, (flags & 1) ? Header() + bytes : bytes);

    QList<QString> saved;
    {
        TSetupTree tree;
        tree.Ports().SetPrompt(&folder.Prompt);
        tree.BuildTree();
        tree.Timer().stop();
        TQueueNode* q = tree.QueuesNode->QueueByNumber(1);
        Check(q != nullptr);
        Check(q->Candidates.size() <= bytes.size() / TCandidate::RecordSize);
        for (const TCandidate* c : q->Candidates)
            Check(c->IsValid());
        // The queue works on: a new ticket, a call, a few ticks.
        if (TCandidate* c = q->NewCandidate(1, 1, {}))
            Check(c->Number >= 0 && c->Number <= 999);
        q->CallNext();
        for (int i = 0; i < 3; ++i)
            tree.OnTimer();
        for (const TCandidate* c : q->Candidates)
            Check(c->IsValid());
        Check(q->SaveData());
        saved = Summary(q);
    }
    // What it saved loads back the same.
    TSetupTree tree;
    tree.Ports().SetPrompt(&folder.Prompt);
    tree.BuildTree();
    tree.Timer().stop();
    const TQueueNode* q = tree.QueuesNode->QueueByNumber(1);
    Check(q != nullptr && Summary(q) == saved);
    return 0;
}
