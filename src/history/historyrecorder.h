#pragma once

#include "engine/engineports.h"
#include "history/historydb.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class TSetupTree;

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
    QHash<QString, THistoryRow> Sent;
    QDate SentDay;
    QDate PurgedOn;
    int Days = 400;
};
