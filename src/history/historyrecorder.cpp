/*
 * Records each candidate's history in a database without making the main thread wait for the disk.
 * Trace, Withdraw, DoorEntered and KeepDays fill TShared's pending rows, forget requests and purge
 * date under its mutex. Schedule posts at most one Run to the writer thread until that Run takes
 * them. Run swaps the sets out, writes, forgets and purges, and on failure puts back what no newer
 * call replaced. Sent, used on the main thread only, holds the last row handed over per candidate
 * of the current day, so unchanged traces are skipped.
 */
#include "history/historyrecorder.h"

#include "engine/connectnode.h"
#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/setuptree.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

THistoryKey IdentOf(const TCandidateTrace& t) {
    return THistoryKey::Of(t);
}

// Equal when the door-entry time and each trace field listed here match; Trace skips a candidate
// whose new row equals the one last sent.
bool SameRow(const THistoryRow& a, const THistoryRow& b) {
    const TCandidateTrace& x = a.Trace;
    const TCandidateTrace& y = b.Trace;
    return a.DoorEntry == b.DoorEntry && x.QueueKey == y.QueueKey && x.QueueName == y.QueueName &&
           x.Reason == y.Reason && x.ReasonName == y.ReasonName && x.Kind == y.Kind &&
           x.ByHand == y.ByHand && x.FirstCall == y.FirstCall && x.LastCall == y.LastCall &&
           x.Finish == y.Finish && x.State == y.State && x.Calls == y.Calls &&
           x.Station == y.Station;
}

} // namespace

// What the main thread hands over and the writer thread takes; the database belongs to the
// writer thread.
struct THistoryRecorder::TShared {
    QString Path;
    std::mutex Mutex;
    QHash<THistoryKey, THistoryRow> Pending;
    QHash<THistoryKey, TCandidateTrace> Forgotten;
    QDate PurgeBefore;
    bool Scheduled = false;
    // Writer thread only.
    THistoryDb Db;
    bool Failing = false;

    void Run() {
        // Taken in a moment: the main thread never waits for more than a swap.
        QHash<THistoryKey, THistoryRow> pending;
        QHash<THistoryKey, TCandidateTrace> forgotten;
        QDate purge;
        {
            std::lock_guard lock(Mutex);
            pending.swap(Pending);
            forgotten.swap(Forgotten);
            purge = PurgeBefore;
            PurgeBefore = {};
            Scheduled = false;
        }
        std::vector<THistoryRow> rows;
        rows.reserve(size_t(pending.size()));
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            rows.push_back(it.value());
        pending.clear();
        bool ok = Db.IsOpen() || Db.Open(Path, true);
        // An empty batch skips Write, while the forgets and the purge still run; each step runs
        // only after the previous one succeeded.
        ok = ok && (rows.empty() || Db.Write(rows));
        for (auto it = forgotten.cbegin(); ok && it != forgotten.cend(); ++it)
            ok = Db.Forget(it.value());
        if (ok && purge.isValid())
            ok = Db.DeleteBefore(purge);
        if (ok) {
            if (Failing)
                qInfo("Lobrana: the history %s is written again", qPrintable(Path));
            Failing = false;
            return;
        }
        // Logged only on the change from working to failing, so a lasting fault gives one warning
        // and its end one info line.
        if (!Failing)
            qWarning("Lobrana: the history %s could not be written: %s", qPrintable(Path),
                     qPrintable(Db.Error()));
        Failing = true;
        // Kept for the next try, unless a newer state came meanwhile; a database that broke is
        // opened again then.
        if (Db.ErrorCode() != SQLITE_FULL && Db.ErrorCode() != SQLITE_BUSY)
            Db.Close();
        std::lock_guard lock(Mutex);
        for (THistoryRow& row : rows) {
            const THistoryKey ident = IdentOf(row.Trace);
            // A forget queued after the swap also wins over the failed row.
            if (!Pending.contains(ident) && !Forgotten.contains(ident))
                Pending.insert(ident, std::move(row));
        }
        for (auto it = forgotten.cbegin(); it != forgotten.cend(); ++it)
            Forgotten.insert(it.key(), it.value());
        // An older purge date is put back only when no newer one was set meanwhile.
        if (purge.isValid() && !PurgeBefore.isValid())
            PurgeBefore = purge;
    }
};

THistoryRecorder::THistoryRecorder(TSetupTree* tree, const QString& path)
    : QObject(tree), Shared(std::make_shared<TShared>()) {
    Shared->Path = path.isEmpty() ? THistoryDb::DefaultPath() : path;
}

THistoryRecorder::~THistoryRecorder() {
    // What is pending still goes to the disk; the shared part lives until the writer is done.
    Schedule();
}

QString THistoryRecorder::Path() const {
    return Shared->Path;
}

// Scheduled is set under the lock and cleared by Run when it swaps the sets. Calls made before
// that swap join the same Run, and calls after it post another. Nothing is posted when there is
// nothing to write, forget or purge.
void THistoryRecorder::Schedule() {
    {
        std::lock_guard lock(Shared->Mutex);
        if (Shared->Scheduled || (Shared->Pending.isEmpty() && Shared->Forgotten.isEmpty() &&
                                  !Shared->PurgeBefore.isValid()))
            return;
        Shared->Scheduled = true;
    }
    RunOnWriterThread([shared = Shared] { shared->Run(); });
}

// At most once per calendar day, this hands today minus Days (400 unless KeepDays changed it) to
// the writer as the purge date.
void THistoryRecorder::PurgeIfDue() {
    const QDate today = TClock::Now().date();
    if (PurgedOn == today)
        return;
    PurgedOn = today;
    std::lock_guard lock(Shared->Mutex);
    Shared->PurgeBefore = today.addDays(-Days);
}

bool THistoryRecorder::KeepsHistory() const {
    // A station shows the server's queues: the server keeps their history, not the station.
    const auto* tree = static_cast<const TSetupTree*>(parent());
    return !tree || !tree->ConnectNode || tree->ConnectNode->ComputerType != TConnectNode::Station;
}

void THistoryRecorder::Trace(const std::vector<TCandidateTrace>& candidates) {
    if (!KeepsHistory())
        return;
    if (PurgedOn != TClock::Now().date()) {
        PurgeIfDue();
        Schedule();
    }
    bool changed = false;
    {
        // The mutex is taken only at the first changed candidate and is then held for the rest of
        // the loop.
        std::unique_lock lock(Shared->Mutex, std::defer_lock);
        for (const TCandidateTrace& t : candidates) {
            if (t.Day != SentDay) {
                // Another day: the rows of the old one are kept as they were written.
                if (t.Day > SentDay || !SentDay.isValid()) {
                    Sent.clear();
                    SentDay = t.Day;
                }
            }
            const THistoryKey ident = IdentOf(t);
            THistoryRow row;
            row.Trace = t;
            auto known = Sent.find(ident);
            if (known != Sent.end()) {
                // The door-entry time comes from the last sent row, so a trace does not drop it;
                // only then are the rows compared.
                row.DoorEntry = known->DoorEntry;
                if (SameRow(*known, row))
                    continue;
            }
            if (t.Day == SentDay)
                Sent.insert(ident, row);
            if (!lock.owns_lock())
                lock.lock();
            Shared->Pending.insert(ident, row);
            Shared->Forgotten.remove(ident);
            changed = true;
        }
    }
    if (changed)
        Schedule();
}

void THistoryRecorder::Withdraw(const TCandidateTrace& candidate) {
    if (!KeepsHistory())
        return;
    const THistoryKey ident = IdentOf(candidate);
    // Removed from Sent so that a later trace of the same candidate is written again.
    Sent.remove(ident);
    {
        std::lock_guard lock(Shared->Mutex);
        Shared->Pending.remove(ident);
        Shared->Forgotten.insert(ident, candidate);
    }
    Schedule();
}

void THistoryRecorder::KeepDays(int days) {
    // At least one day; PurgedOn is reset so that the purge for the new span is queued at once.
    Days = std::max(1, days);
    PurgedOn = {};
    PurgeIfDue();
    Schedule();
}

void THistoryRecorder::DoorEntered(const TCandidateTrace& candidate, QTime at) {
    if (!KeepsHistory())
        return;
    const THistoryKey ident = IdentOf(candidate);
    THistoryRow row;
    row.Trace = candidate;
    auto known = Sent.find(ident);
    // Only the first door entry of a candidate known to Sent is kept; later ones return here.
    if (known != Sent.end() && known->DoorEntry.isValid())
        return;
    row.DoorEntry = at;
    if (candidate.Day == SentDay || !SentDay.isValid()) {
        SentDay = candidate.Day;
        // Marked with a state nobody has, so that the trace that follows is written.
        THistoryRow marked = row;
        marked.Trace.State = -1;
        Sent.insert(ident, marked);
    }
    std::lock_guard lock(Shared->Mutex);
    // The row waits for the next Schedule call, because this method does not schedule one.
    Shared->Pending.insert(ident, row);
}
