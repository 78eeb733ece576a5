#pragma once

#include "engine/candidate.h"
#include "engine/engineports.h"
#include "engine/setupnode.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class TQueuesNode;
class TStatisticsNode;
class TTimeTableNode;

// A changing room of a queue (the door locks use it); stored in the subkeys "ChangingRoomA"
// and "ChangingRoomB" of "ChangingRooms" below the queue's key.
struct TChangingRoom {
    bool Enabled = false;  // "RoomEnabled"
    quint8 DoorSensor = 0; // "DoorSensor": 0 none, 1 opening contact, 2 closing contact
    int HWNumber = 0;      // "HWNumber"
};

// "Fronta": one queue of candidates with its numbering, its data file "Queue number <key>.data"
// in the program folder (rewritten after every change, so the day's queue survives a restart)
// and its operations. Commands name candidates by Number; a number that is not in the list
// makes an operation do nothing. Main thread only.
class TQueueNode : public TSetupNode {
public:
    TQueueNode(TSetupTree* tree, TSetupNode* parent);
    ~TQueueNode() override;
    QString ClassName() const override { return QStringLiteral("TQueueNode"); }
    void Load(TRegistry& key) override;
    // Opens or closes the queue; a change is broadcast and the print boxes reconfigure.
    void SetActive(bool open) override;
    // While the data file cannot be written, the tick tries it again every few seconds; the
    // nodes below a queue get no ticks.
    void Tick() override;

    TQueuesNode* QueuesNode() const;

    // --- Queries.
    // The number for a new ticket, always inside MinNumber..MaxNumber (and 0..999).
    int TakeNumber();
    int ActiveCount() const;
    // Number of the n-th waiting or chosen candidate (states 0, 1, 5, 6); -1 when none.
    int WaitingNumber(int n) const;
    TCandidate* FindCandidate(int number) const;
    int IndexOfCandidate(int number) const;
    int IndexOf(const TCandidate* candidate) const { return int(Candidates.indexOf(candidate)); }

    // --- Operations (the station commands of the operators).
    // A new candidate with the next number, the button's number as reason and its priority as
    // kind; the note is cut to 30 characters. The caller broadcasts.
    TCandidate* NewCandidate(int reason, int priority, const QString& note);
    // Puts a candidate into the list (urgent ones ahead of the ordinary waiting ones), sends
    // the operators' warnings and saves. The queue takes ownership.
    void AddCandidate(TCandidate* candidate);
    void CallNext();                                  // "*pD"
    void NotCome();                                   // "*pO"
    void MarkDone(int number);                        // "*pA"
    void MoveToEnd(int number);                       // "*pB"
    void MoveForward(int number);                     // "*pW"
    void DeleteCandidate(int number);                 // "*pE"
    void MoveToQueue(int number, TQueueNode* target); // "*pC" ... "Q"
    void SetReason(int number, int reason);           // "*pC" ... "R"
    void SetNote(int number, const QString& text);    // "*pC" ... "N"
    // Counts a candidate that has just become done for the first time: its wait runs from
    // the ticket to the first call, its serving from the latest call to done (0 when it was
    // never called).
    void RecordServed(const TCandidate& candidate);
    // The day's average serving time in minutes; 0 before anyone was served.
    double AverageServeMinutes() const;
    // Frees all candidates; NextNumber stays.
    void EmptyQueue();
    // Drops the finished candidates at the head beyond CountOut.
    void TrimHistory();

    // "*pQ" with the key name and the kind: 0 clear, 1 a candidate came into an empty queue,
    // 2 an urgent candidate came.
    void SendAlert(quint8 kind);
    // This queue's state and candidates to every operator window.
    void BroadcastQueue();

    // --- The data file.
    QString DataFileName() const;
    // Writes the file durably; false when it could not be written (the old file stays).
    bool SaveData();
    // The same from the program's writer thread, ahead of the writes that are not urgent (the
    // statistics file): the engine's changes do not wait for the disk.
    void StoreData();
    // Runs then(true) on the main thread once everything stored so far is on disk, then(false)
    // when that write failed. A ticket is printed only this way: for a candidate on disk.
    void WhenStored(std::function<void(bool stored)> then);
    // Everything stored so far has been answered by the disk (written or failed).
    bool StoreAnswered() const { return DataAnswered >= DataQueued; }
    // The count of stores so far; the store of that count has been answered.
    quint64 StoreCount() const { return DataQueued; }
    bool StoreAnswered(quint64 count) const { return DataAnswered >= count; }
    // A candidate whose ticket was never printed because its write failed: it goes again, as
    // if the press had not been.
    void WithdrawCandidate(TCandidate* candidate);
    // The error (errno) of the last write of the data file; 0 while it is written.
    int WriteError = 0;
    // The operators' warning while the data file cannot be written ("Nelze zapisovat do
    // <folder> : disk je plný"); empty while it is written.
    QString WriteWarning() const;
    static QString WriteWarningFor(const QString& folder, int error);
    // Ticks between two tries while the file cannot be written.
    static constexpr int RetryTicks = 30;
    void LoadData();
    // The file's bytes: version, date, NextNumber, the records in list order.
    static QByteArray ComposeData(double version, double date, int nextNumber,
                                  const QList<TCandidate*>& candidates);
    static constexpr int HeaderSize = 20;
    QByteArray DataBytes() const;
    // SaveData appends the day's served tally to the records: "Srv1", ServedCount and the
    // waiting and serving seconds, four little-endian int32. It is shorter than a record, so
    // a reader that knows only the records passes over it; a file without it gets the tally
    // from its finished candidates.
    static constexpr int TallySize = 16;

    // What the history keeps of a candidate of this queue.
    TCandidateTrace TraceOf(const TCandidate& candidate) const;
    // Tells the history every candidate of the queue as it is now.
    void TraceHistory() const;

    // Adds and removes the refusal and tomorrow layouts by UnabledAction.
    void UpdateTicketNodes();

    // Takes a candidate out of the list without freeing it (ownership goes to the caller).
    TCandidate* TakeCandidate(int index);
    // Called by a candidate's destruction.
    void CandidateFreed(TCandidate* candidate);
    // Frees every candidate without telling the displays or the call list (program end).
    void DiscardCandidates();

    // --- Fields.
    QList<TCandidate*> Candidates; // owned, in queue order
    int MinNumber = 1;
    int MaxNumber = 999;
    int NextNumber = 1;
    int CountOut = 10;
    int ReturnTime = 10;
    int RepeatTime = 2;
    // The day's served candidates for "*pK": their count and the totals of their waiting and
    // serving, in whole minutes (kept in seconds below, so rounding never adds up).
    int ServedCount = 0;
    int ServeMinutes = 0;
    int WaitMinutes = 0;
    TTimeTableNode* TimeTable = nullptr;
    TStatisticsNode* Statistics = nullptr;
    TSetupNode* AudioOutput = nullptr;
    TSetupNode* TicketLayout = nullptr;
    TSetupNode* DenyLayout = nullptr;
    TSetupNode* TomorrowLayout = nullptr;
    // 0 only the alert sound, 1 also the refusal ticket, 2 keep a tomorrow-ticket layout.
    quint8 UnabledAction = 0;
    // The standing candidate (number 0) printed as the refusal ticket, while UnabledAction is 1.
    TCandidate* RefusalCandidate = nullptr;
    TChangingRoom RoomA;
    TChangingRoom RoomB;

    // The time table, statistics, audio output and ticket children, then the layouts that
    // UnabledAction asks for (run by Create after the queue is attached).
    void CreateFixedChildren() override;

private:
    void DataWritten(quint64 seq, int error);
    struct TStoreWaiter {
        quint64 Seq;
        std::function<void(bool)> Then;
    };
    std::vector<TStoreWaiter> StoreWaiters;
    quint64 DataQueued = 0;
    quint64 DataAnswered = 0;
    int RetryIn = 0;
    // Answers of the writer that arrive after the queue is gone find it expired.
    std::shared_ptr<int> Life = std::make_shared<int>(0);
    void SetServed(qint64 count, qint64 waitSeconds, qint64 serveSeconds);
    QByteArray ServedTally() const;
    void LoadServed(const QByteArray& bytes);
    void InsertCandidate(int index, TCandidate* candidate);
    void MoveCandidate(int from, int to);
    void CallEnded();
    void FreeRefusalCandidate();
    void RemoveLayout(TSetupNode*& layout);
    bool Discarding = false;
    qint64 WaitSeconds = 0;
    qint64 ServeSeconds = 0;
};
