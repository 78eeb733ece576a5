#pragma once

#include "engine/stateupdate.h"
#include "screen/screenrules.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// What the waiting-room screens show, followed from the engine's state as it distributes it
// (typed, or as the station messages that carry it): the queues with their names, open state
// and candidates, the open state of the waiting room, and every call with a sequence number. It
// keeps only ticket numbers, states, queue names and open states: never notes, reasons, photos or
// times.
class TScreenState {
public:
    struct TQueue {
        int Mask = 0;
        QString Name;
        bool Open = true;
        bool Listed = false; // its candidate list has arrived
        QList<ScreenRules::TShownCandidate> Candidates;
        // The calls under way: number and call count of each candidate in state 2.
        QSet<quint64> Calling;
    };
    struct TCall {
        qint64 Seq = 0;
        int Number = 0;
        int Mask = 0;
        QString Name;
    };
    // What one text changed.
    struct TChange {
        bool Shown = false;  // something a screen shows changed
        QList<TCall> Calls;  // new calls, in order
        QList<int> Unlisted; // queues whose candidates are not known yet
    };

    // How many calls are kept for screens that reconnect.
    static constexpr int KeptCalls = 200;

    TScreenState();
    // One distribution of the engine's state.
    TChange Apply(const TStateUpdate& update);
    // Sets the waiting room's open state; true when it changed.
    bool SetOpened(bool open);
    bool Opened() const { return Open; }
    const QList<TQueue>& Queues() const { return QueueList; }
    qint64 LastSeq() const { return Seq; }
    // Names this run of the program: sequence numbers of another run mean nothing here.
    const QString& Instance() const { return InstanceId; }
    // The kept calls after seq for the queues of the filter (0: all), oldest first; all kept
    // ones when seq is older than they are.
    QList<TCall> CallsAfter(qint64 seq, int filter) const;

    // The messages to the screens (JSON texts).
    // The whole picture for the queues of the filter, with the last five calls.
    QByteArray StateJson(int filter, qint64 now, int blinkMs) const;
    static QByteArray CallJson(const TCall& call, bool replayed);
    static QByteArray ClockJson(qint64 now);
    // The queue filter of a screen from "002,004": the masks or'ed; 0 (all) when none is valid.
    static int ParseFilter(const QString& text);

private:
    TQueue* Find(int mask);
    TQueue& FindOrAdd(int mask);
    QList<TQueue> QueueList;
    QList<TCall> Kept;
    qint64 Seq = 0;
    bool Open = true;
    QString InstanceId;
};
