#include "engine/callingcycle.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <algorithm>

namespace CallingCycle {

namespace {

int MaskOf(const TCandidate* c) {
    return c->Queue ? c->Queue->Mask() : 0;
}

// Whether the call of an entry in state 2 or 4 still runs.
bool CallRuns(const TQueuesNode& queues, const TCandidate* c) {
    return (c->State == TCandidate::Calling || c->State == TCandidate::BeingServed) &&
           queues.Ticks - queues.Invitation <= c->CallStamp;
}

// Seconds until the call ends by its time, rounded up.
int SecondsLeft(const TQueuesNode& queues, const TCandidate* c) {
    const qint64 ticks = qint64(c->CallStamp) + queues.Invitation - queues.Ticks;
    return int(std::clamp<qint64>((ticks + 9) / 10, 0, 999));
}

// A call started or ended: a chosen candidate of another queue may now wait for a different
// reason, so its queue tells the operators again.
void RetellWaiting(TQueuesNode& queues, const TQueueNode* told) {
    for (TQueueNode* q : queues.Queues()) {
        if (q == told)
            continue;
        for (const TCandidate* c : q->Candidates)
            if (c->State == TCandidate::Chosen) {
                q->BroadcastQueue();
                break;
            }
    }
}

void EndCalls(TQueuesNode& queues, int& busy, bool& ended) {
    // By index: ending a call removes entries.
    for (qsizetype i = 0; i < queues.CallList.size();) {
        TCandidate* c = queues.CallList.at(i);
        if (c->State != TCandidate::Calling && c->State != TCandidate::BeingServed) {
            ++i;
            continue;
        }
        if (CallRuns(queues, c)) {
            busy |= MaskOf(c);
            ++i;
            continue;
        }
        if (c->State == TCandidate::Calling)
            c->SetState(TCandidate::WasCalled);
        // Every entry of the candidate goes: one chosen twice must not be called again.
        queues.CallList.removeAll(c);
        ended = true;
        if (TQueueNode* q = c->Queue) {
            q->StoreData();
            queues.Tree()->Ports().Devices().DoorEvent(IEngineDevices::DoorCallEnded, q->Mask());
            q->BroadcastQueue();
        }
    }
}

// Whether a call started, and of which queue.
bool StartCall(TQueuesNode& queues, int blocked, const TQueueNode*& started) {
    for (TCandidate* c : std::as_const(queues.CallList)) {
        if (c->State != TCandidate::Chosen || (MaskOf(c) & blocked))
            continue;
        c->SetState(TCandidate::Calling);
        queues.LastCalled = c->Number;
        c->CallStamp = queues.Ticks;
        ++c->CallCount;
        if (TQueueNode* q = c->Queue) {
            // The door and the displays first: writing the queue file may wait on the disk.
            queues.Tree()->Ports().Devices().DoorEvent(IEngineDevices::DoorCallStarted, q->Mask());
            queues.Tree()->Ports().Devices().CallStarted(q->Mask(), c->Number);
            q->StoreData();
            queues.CallStored(q);
            q->BroadcastQueue();
            IEngineAudio& audio = queues.Tree()->Ports().Audio();
            audio.PlayAlert(q, IEngineAudio::AlertInviting, c->Number);
            const int next = q->WaitingNumber(1);
            if (next > 0)
                audio.PlayAlert(q, IEngineAudio::AlertInviteSoon, next);
        }
        started = c->Queue;
        return true;
    }
    return false;
}

} // namespace

void Run(TQueuesNode& queues) {
    int busy = 0;
    bool ended = false;
    EndCalls(queues, busy, ended);
    // A call that started is on disk before the next one starts.
    if (!queues.CallOnDisk())
        return;
    int blocked = busy;
    if (busy)
        queues.Tree()->Ports().Devices().ForEachRow([&](int show, int rowQueues) {
            if (show == 0 && (rowQueues & busy))
                blocked |= rowQueues;
        });
    const TQueueNode* started = nullptr;
    if (StartCall(queues, blocked, started) || ended)
        RetellWaiting(queues, started);
}

int CalledNumber(const TQueuesNode& queues, int mask) {
    for (const TCandidate* c : queues.CallList)
        if (c->State == TCandidate::Calling && (MaskOf(c) & mask))
            return c->Number;
    return -1;
}

StationMessage::TCallWait WaitOf(const TQueuesNode& queues, const TQueueNode& queue) {
    using StationMessage::TCallWait;
    TCallWait wait;
    const int mask = queue.Mask();
    wait.Mask = mask;
    // The candidate that the "Další" button stands for: the first chosen or called one, unless
    // a waiting one comes first.
    const TCandidate* next = nullptr;
    for (const TCandidate* c : queue.Candidates) {
        if (c->State == TCandidate::Chosen || c->State == TCandidate::Calling) {
            next = c;
            break;
        }
        if (TCandidate::IsWaitingState(c->State))
            return wait;
    }
    if (!next)
        return wait;
    if (next->State == TCandidate::Calling) {
        wait.Kind = queues.Tree()->Ports().Devices().LockState(mask) > 0 ? TCallWait::Door
                                                                         : TCallWait::Calling;
        wait.Seconds = SecondsLeft(queues, next);
        return wait;
    }
    // Chosen: a running call of its own queue, or the longest running call of a queue that
    // shares a display row showing the called number.
    int shares = 0;
    queues.Tree()->Ports().Devices().ForEachRow([&](int show, int rowQueues) {
        if (show == 0 && (rowQueues & mask))
            shares |= rowQueues;
    });
    for (const TCandidate* c : queues.CallList) {
        if (!CallRuns(queues, c))
            continue;
        const int other = MaskOf(c);
        const int seconds = SecondsLeft(queues, c);
        if (other & mask) {
            wait.Kind = TCallWait::Calling;
            wait.Seconds = qMax(wait.Seconds, seconds);
            wait.Other = 0;
        } else if ((other & shares) && wait.Kind != TCallWait::Calling && seconds >= wait.Seconds) {
            wait.Kind = TCallWait::Display;
            wait.Seconds = seconds;
            wait.Other = other;
        }
    }
    return wait;
}

void DoorEntered(TQueuesNode& queues, int mask) {
    for (TCandidate* c : std::as_const(queues.CallList)) {
        if (c->State == TCandidate::Calling && (MaskOf(c) & mask)) {
            c->SetState(TCandidate::BeingServed);
            c->CallStamp = queues.Ticks - queues.Invitation + 20;
            if (TQueueNode* q = c->Queue) {
                queues.Tree()->Ports().History().DoorEntered(q->TraceOf(*c), TClock::Now().time());
                q->StoreData();
                q->BroadcastQueue();
            }
            return;
        }
    }
}

} // namespace CallingCycle
