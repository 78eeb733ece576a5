#pragma once

#include "engine/engineports.h"
#include "history/historydb.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class TSetupTree;

// Which candidate of which day a trace is about: cheap to make and hash on every queue change.
struct THistoryKey {
    qint64 Day = 0; // Julian day
    qint64 IssuedMs = 0;
    int Number = 0;
    qint32 Draw = 0;
    static THistoryKey Of(const TCandidateTrace& t) {
        return {t.Day.toJulianDay(), t.IssuedMs, t.Number, t.Draw};
    }
    bool operator==(const THistoryKey&) const = default;
};
inline size_t qHash(const THistoryKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.Day, k.IssuedMs, k.Number, k.Draw);
}

// The engine's history port: keeps each candidate's day in "history.db". The main thread only
// copies what changed into a pending set; the program's writer thread writes it, so a call never
// waits for the disk. A write that fails (a full disk) is logged once and tried again with the
// next change; the waiting room goes on. Days older than KeepDays are deleted once a day.
class THistoryRecorder : public QObject, public IEngineHistory {
public:
    // A recorder for the tree (its child) writing to path ("history.db" in the program folder
    // when empty).
    explicit THistoryRecorder(TSetupTree* tree, const QString& path = {});
    ~THistoryRecorder() override;

    void Trace(const std::vector<TCandidateTrace>& candidates) override;
    void Withdraw(const TCandidateTrace& candidate) override;
    void KeepDays(int days) override;
    void DoorEntered(const TCandidateTrace& candidate, QTime at) override;

    QString Path() const;

private:
    struct TShared;
    bool KeepsHistory() const;
    void Schedule();
    void PurgeIfDue();
    std::shared_ptr<TShared> Shared;
    // What was handed to the writer last, per candidate, so that an unchanged one is not
    // written again; the current day's only.
    QHash<THistoryKey, THistoryRow> Sent;
    QDate SentDay;
    QDate PurgedOn;
    int Days = 400;
};
