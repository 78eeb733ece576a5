/*
 * Keeps the screens' model of the queues and turns it into JSON messages. Apply folds each
 * TStateUpdate into QueueList in a fixed order: first the full list, which rebuilds the order and
 * drops absent queues, then names, queue open states and the room's open state. Last come the
 * candidate lists, where a new call is found by comparing each queue's set of called (number, call
 * count) keys with the set from the previous list. New calls get a rising Seq and go into Kept,
 * trimmed to KeptCalls, so CallsAfter can hand them again to screens that reconnect. StateJson,
 * CallJson and ClockJson build the compact texts the screens read.
 */
#include "screen/screenstate.h"

#include "engine/helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// How many of the newest kept calls StateJson sends in its recent list.
constexpr int ShownCalls = 5;

// Packs a ticket number and its call count into one set key: the number in the high 32 bits, the
// count in the low ones. Number 7 called for the second time gives 0x0000000700000002, so calling
// the same number again with a higher count is a different key and counts as a new call.
quint64 CallKey(int number, int callCount) {
    return (quint64(quint32(number)) << 32) | quint32(callCount);
}

QString QueueId(int mask) {
    return PadNumber3(mask);
}

// The fields a call has both in the state's recent list and in a call message, so both carry the
// same shape.
QJsonObject CallObject(const TScreenState::TCall& call) {
    return {{u"seq"_s, call.Seq},
            {u"number"_s, call.Number},
            {u"queue"_s, QueueId(call.Mask)},
            {u"name"_s, call.Name}};
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// A random 64-bit number written in base 36, so Seq values from another run of the program can be
// told apart from this run's.
TScreenState::TScreenState()
    : InstanceId(QString::number(QRandomGenerator::global()->generate64(), 36)) {}

// Linear search that returns a pointer into QueueList; any append to the list or reassignment of
// it may invalidate that pointer.
TScreenState::TQueue* TScreenState::Find(int mask) {
    for (TQueue& q : QueueList)
        if (q.Mask == mask)
            return &q;
    return nullptr;
}

// Appends a queue with TQueue's defaults (open, not listed) and the given mask when no queue has
// that mask.
TScreenState::TQueue& TScreenState::FindOrAdd(int mask) {
    if (TQueue* q = Find(mask))
        return *q;
    QueueList.append(TQueue{});
    QueueList.last().Mask = mask;
    return QueueList.last();
}

// Returns whether the state changed, which Apply uses to decide Shown.
bool TScreenState::SetOpened(bool open) {
    if (open == Open)
        return false;
    Open = open;
    return true;
}

TScreenState::TChange TScreenState::Apply(const TStateUpdate& update) {
    TChange change;
    if (update.FullList) {
        // The complete queue list: its order, its names; queues not in it are gone.
        QList<TQueue> list;
        for (const TStateUpdate::TQueue& named : update.Names) {
            // A queue that is already known keeps its open state, candidates, calling set and
            // Listed flag; only its position and name come from the update.
            TQueue q = Find(named.Mask) ? *Find(named.Mask) : TQueue{};
            q.Mask = named.Mask;
            q.Name = named.Name;
            list.append(q);
        }
        // Queues missing from Names are dropped here, together with their candidates and calling
        // sets.
        QueueList = list;
        // A full list always counts as a shown change, even when nothing differs.
        change.Shown = true;
    }
    // After a full list this finds every named queue already in place. Without a full list, it
    // appends unknown masks at the end.
    for (const TStateUpdate::TQueue& named : update.Names) {
        TQueue& q = FindOrAdd(named.Mask);
        change.Shown = change.Shown || q.Name != named.Name;
        q.Name = named.Name;
    }
    // Open states for masks that are not known yet are ignored, so a queue's name must arrive
    // before or with its open state.
    for (const TStateUpdate::TQueueOpen& state : update.Open)
        if (TQueue* q = Find(state.Mask)) {
            change.Shown = change.Shown || q->Open != state.Open;
            q->Open = state.Open;
        }
    if (update.RoomOpen)
        change.Shown = SetOpened(*update.RoomOpen) || change.Shown;
    for (const TStateUpdate::TCandidateList& list : update.Lists) {
        TQueue* q = Find(list.Mask);
        // Candidate lists for unknown queues are skipped.
        if (!q)
            continue;
        QList<ScreenRules::TShownCandidate> candidates;
        QSet<quint64> calling;
        QList<TCall> calls;
        for (const TStateUpdate::TTicket& t : list.Candidates) {
            candidates.append({t.Number, t.State});
            // Only candidates in state 2 go into Calling and can make calls; the others only go
            // into the shown list.
            if (t.State != 2)
                continue;
            const quint64 key = CallKey(t.Number, t.CallCount);
            calling.insert(key);
            // What was being called when the screen first saw the queue is no new call.
            if (q->Listed && !q->Calling.contains(key))
                calls.append({0, t.Number, q->Mask, q->Name});
        }
        // The first list of a queue, or a list of a different length, is a change. Otherwise the
        // entries are compared pairwise by number and state, stopping at the first difference.
        change.Shown = change.Shown || !q->Listed || candidates.size() != q->Candidates.size();
        for (qsizetype i = 0; !change.Shown && i < candidates.size(); ++i)
            change.Shown = candidates[i].Number != q->Candidates[i].Number ||
                           candidates[i].State != q->Candidates[i].State;
        q->Candidates = candidates;
        // The set is replaced, not merged, so a key that leaves the list and later comes back
        // counts as a new call again.
        q->Calling = calling;
        q->Listed = true;
        // Sequence numbers are given in candidate order, after the queue's list is stored, so
        // Calls and Kept stay oldest first.
        for (TCall& c : calls) {
            c.Seq = ++Seq;
            Kept.append(c);
            change.Calls.append(c);
        }
    }
    // Drops the oldest calls so that at most KeptCalls stay: 203 kept calls lose their first 3.
    if (Kept.size() > KeptCalls)
        Kept.remove(0, Kept.size() - KeptCalls);
    // Recomputed on every Apply, so it also lists queues this update did not touch.
    for (const TQueue& q : QueueList)
        if (!q.Listed)
            change.Unlisted.append(q.Mask);
    return change;
}

// Scans Kept, which is in Seq order, so the result is oldest first. A call matches when its mask
// shares a bit with the filter.
QList<TScreenState::TCall> TScreenState::CallsAfter(qint64 seq, int filter) const {
    QList<TCall> calls;
    for (const TCall& c : Kept)
        if (c.Seq > seq && (filter == 0 || (c.Mask & filter)))
            calls.append(c);
    return calls;
}

// Queues come in QueueList order; those outside a non-zero filter are skipped. Each queue carries
// the number CalledNumber gives, or null when that number is negative, and the numbers from
// NextNumbers.
QByteArray TScreenState::StateJson(int filter, qint64 now, int blinkMs) const {
    QJsonArray queues;
    for (const TQueue& q : QueueList) {
        if (filter != 0 && !(q.Mask & filter))
            continue;
        const int called = ScreenRules::CalledNumber(q.Candidates);
        QJsonArray next;
        for (int n : ScreenRules::NextNumbers(q.Candidates))
            next.append(n);
        queues.append(QJsonObject{{u"id"_s, QueueId(q.Mask)},
                                  {u"name"_s, q.Name},
                                  {u"open"_s, q.Open},
                                  {u"called"_s, called >= 0 ? QJsonValue(called) : QJsonValue()},
                                  {u"next"_s, next}});
    }
    QJsonArray recent;
    const QList<TCall> calls = CallsAfter(0, filter);
    // Starts ShownCalls entries before the end, or at 0 when fewer calls match: with 8 matching
    // calls it sends indexes 3 to 7.
    for (qsizetype i = std::max<qsizetype>(0, calls.size() - ShownCalls); i < calls.size(); ++i)
        recent.append(CallObject(calls[i]));
    // seq is the newest Seq over all queues, not only over those in the filter.
    return Compact({{u"t"_s, u"state"_s},
                    {u"instance"_s, InstanceId},
                    {u"seq"_s, Seq},
                    {u"now"_s, now},
                    {u"blink"_s, blinkMs},
                    {u"open"_s, Open},
                    {u"queues"_s, queues},
                    {u"recent"_s, recent}});
}

// One call message: the CallObject fields plus the message type and the replayed flag the caller
// gives.
QByteArray TScreenState::CallJson(const TCall& call, bool replayed) {
    QJsonObject object = CallObject(call);
    object.insert(u"t"_s, u"call"_s);
    object.insert(u"replayed"_s, replayed);
    return Compact(object);
}

QByteArray TScreenState::ClockJson(qint64 now) {
    return Compact({{u"t"_s, u"clock"_s}, {u"now"_s, now}});
}

// Each comma-separated part, trimmed, must be ASCII digits only, since toInt alone would also
// accept a sign. It must also be a single power of two from 2 to 256; other parts are skipped.
// "002, 004,x,3" gives 2|4 = 6: 3 is skipped because 3 & 2 is not 0.
int TScreenState::ParseFilter(const QString& text) {
    int filter = 0;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString digits = part.trimmed();
        bool ok = false;
        const int mask = digits.toInt(&ok);
        const bool allDigits =
            !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                             [](QChar c) { return c >= u'0' && c <= u'9'; });
        // A queue's mask: 2 (queue 1) to 256 (queue 8).
        if (ok && allDigits && mask >= 2 && mask <= 256 && (mask & (mask - 1)) == 0)
            filter |= mask;
    }
    return filter;
}
