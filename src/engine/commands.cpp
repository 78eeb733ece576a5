/*
 * Turns commands from operator windows and stations into queue operations, and composes the state
 * broadcasts that report every change. A command text is cut and read with StationMessage's
 * CommandLength and ReadCommand; texts already cut by the link are read whole. The letters F, M, N
 * and X act on the whole tree, and any other letter first finds the queue whose mask matches
 * exactly, then calls that queue's method. ComposeBroadcast builds the text and, optionally, the
 * same state in typed form; DistributeBroadcast hands the typed form to followers before it sends
 * the text. InstallLocalEngine wires the tree's engine sink and a local link so that all of this
 * runs inside one program.
 */
#include "engine/commands.h"

#include "engine/buttonsnode.h"
#include "engine/callingcycle.h"
#include "engine/candidate.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <QPointer>

#include <cmath>

using namespace StationMessage;

namespace EngineCommands {

namespace {

// The queue with the mask among the queues node's children in tree order, or none.
TQueueNode* QueueWithMask(const TQueuesNode* queues, int mask) {
    // The mask must equal the queue's mask, not merely overlap it. Only numbered items count, and
    // the first one in tree order wins.
    if (!queues || mask <= 0)
        return nullptr;
    for (const auto& child : queues->Children())
        if (child->Kind == TSetupNode::NumberedItem && child->Mask() == mask)
            if (auto* q = dynamic_cast<TQueueNode*>(child.get()))
                return q;
    return nullptr;
}

// The nearest integer, halves to even; 0 when nothing was served.
qint32 Average(int total, int count) {
    // A count of zero or less returns 0 instead of dividing by zero.
    if (count <= 0)
        return 0;
    // In the default rounding mode, nearbyint rounds halves to even: 5/2 = 2.5 gives 2, and 7/2 =
    // 3.5 gives 4.
    return qint32(std::nearbyint(double(total) / double(count)));
}

} // namespace

bool ExecuteCommand(TSetupTree& tree, const QByteArray& message) {
    const std::optional<TCommand> command = ReadCommand(message);
    if (!command) {
        ++Counters().MalformedCommands;
        return false;
    }
    ExecuteCommand(tree, *command);
    return true;
}

void ExecuteCommand(TSetupTree& tree, const TCommand& c) {
    TQueuesNode* queues = tree.QueuesNode;
    // These letters need no queue and return here, so the mask lookup below is skipped for them.
    switch (c.Letter) {
    case 'F':
        if (queues)
            queues->Broadcast(queues->AllQueues(), TQueuesNode::QueueState);
        return;
    case 'M':
        // Only the byte '1' opens; any other byte closes. Every queue's state is then sent again.
        tree.Ports().Host().SetOpened(c.Byte == '1');
        if (queues)
            queues->Broadcast(queues->AllQueues(), TQueuesNode::QueueState);
        return;
    case 'N':
        if (tree.ButtonsNode)
            tree.ButtonsNode->PressButton(c.Mask, nullptr);
        return;
    case 'X':
        if (queues)
            queues->Broadcast(0, TQueuesNode::FullList);
        else
            DistributeBroadcast(tree, 0, TQueuesNode::FullList);
        tree.Ports().Devices().SendStates();
        tree.Ports().Cameras().SendStates();
        // The day's state too, so that a window that joins later shows it from the start.
        DistributeOpened(tree.Ports().Link(), tree.Ports().Host().Opened());
        return;
    default:
        break;
    }
    // A mask that matches no queue ends the command silently. This holds even for 'L', which uses
    // only the mask.
    TQueueNode* queue = QueueWithMask(queues, c.Mask);
    if (!queue)
        return;
    switch (c.Letter) {
    case 'A':
        queue->MarkDone(c.Number);
        break;
    case 'B':
        queue->MoveToEnd(c.Number);
        break;
    case 'C':
        // An unknown sub-letter does nothing, and a move to a target mask that matches no queue is
        // dropped.
        if (c.SubLetter == 'N')
            queue->SetNote(c.Number, c.Note);
        else if (c.SubLetter == 'Q') {
            if (TQueueNode* target = QueueWithMask(queues, c.Target))
                queue->MoveToQueue(c.Number, target);
        } else if (c.SubLetter == 'R')
            queue->SetReason(c.Number, c.Byte);
        break;
    case 'D':
        queue->CallNext();
        break;
    case 'E':
        queue->DeleteCandidate(c.Number);
        break;
    case 'L':
        tree.Ports().Devices().DoorEvent(IEngineDevices::DoorOpen, c.Mask);
        break;
    case 'O':
        queue->NotCome();
        break;
    case 'Q':
        // Only 'O' activates the queue; any other byte deactivates it.
        queue->SetActive(c.Byte == 'O');
        break;
    case 'R':
        // The flags are added, so they must be distinct bits: per the header they are 2, 4 and 8,
        // for a sum of 14.
        queues->Broadcast(c.Mask, TQueuesNode::Buttons + TQueuesNode::QueueState +
                                      TQueuesNode::CandidateList);
        break;
    case 'W':
        queue->MoveForward(c.Number);
        break;
    default:
        break;
    }
}

int ExecuteText(TSetupTree& tree, const QByteArray& text) {
    int malformed = 0;
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype at = 0;
    // Cut and read in one pass; every command runs to its end before the next is read.
    while (at < size) {
        // A run that CommandLength accepts but ReadCommand rejects is skipped without being
        // counted. A rejected start skips to the next marker from at + 1, so every pass moves
        // forward and the loop always ends.
        const qsizetype n = CommandLength(data + at, size - at);
        if (n > 0) {
            if (std::optional<TCommand> c = ReadCommand(data + at, n))
                ExecuteCommand(tree, *c);
            at += n;
            continue;
        }
        ++malformed;
        at = NextMarker(data, size, at + 1);
    }
    if (malformed)
        Counters().MalformedCommands += malformed;
    return malformed;
}

int ExecuteCut(TSetupTree& tree, const QList<QByteArray>& commands) {
    int malformed = 0;
    for (const QByteArray& command : commands)
        malformed += ExecuteCommand(tree, command) ? 0 : 1;
    return malformed;
}

void ExecuteHere(TSetupTree& tree) {
    TSetupTree* t = &tree;
    // The lambdas keep a raw pointer, so the sink must not be called after the tree is destroyed.
    tree.EngineSink.Text = [t](const QByteArray& text) { ExecuteText(*t, text); };
    tree.EngineSink.Cut = [t](const QList<QByteArray>& commands) { ExecuteCut(*t, commands); };
}

TQueueState QueueState(const TQueueNode& queue) {
    TQueueState s;
    s.Mask = queue.Mask();
    s.ServedCount = queue.ServedCount;
    s.AverageWait = Average(queue.WaitMinutes, queue.ServedCount);
    s.AverageServe = Average(queue.ServeMinutes, queue.ServedCount);
    s.ActiveCount = queue.ActiveCount();
    // ActiveCount is called once and reused for both fields.
    s.Remaining = qint32(queue.Candidates.size()) * s.ActiveCount;
    for (const TCandidate* c : queue.Candidates) {
        // CalledNumber stays at its default when no candidate is in state 3.
        if (c->State == TCandidate::WasCalled) {
            s.CalledNumber = c->Number;
            break;
        }
    }
    // The first chosen or calling candidate is sent negated, unless a waiting one comes before it.
    // For example, Done 5, Waiting 7, Chosen 9 gives 7, while Chosen 9, Waiting 7 gives -9.
    for (const TCandidate* c : queue.Candidates) {
        const int st = c->State;
        if (st == TCandidate::Chosen || st == TCandidate::Calling) {
            s.NextNumber = -c->Number;
            break;
        }
        if (TCandidate::IsWaitingState(st)) {
            s.NextNumber = c->Number;
            break;
        }
    }
    IEngineDevices& devices = queue.Tree()->Ports().Devices();
    s.LockState = devices.LockState(s.Mask);
    s.DoorState = devices.DoorState(s.Mask);
    s.Open = queue.Active ? 1 : 0;
    // RoomB takes precedence: 1 when it is enabled, otherwise 0 when RoomA is enabled, and 2 when
    // neither is.
    s.Rooms = queue.RoomB.Enabled ? 1 : queue.RoomA.Enabled ? 0 : 2;
    return s;
}

QByteArray ComposeBroadcast(TSetupTree& tree, int mask, int flags, TStateUpdate* update) {
    QByteArray text;
    TStateUpdate ignored;
    // Without an update, the typed state goes into a local object and is thrown away.
    TStateUpdate& typed = update ? *update : ignored;
    const bool full = flags & TQueuesNode::FullList;
    typed.FullList = full;
    if (full)
        text += FullListMarker();
    if ((full || (flags & TQueuesNode::Buttons)) && tree.ButtonsNode)
        for (const TButtonNode* b : tree.ButtonsNode->Buttons())
            text += ButtonInfo(b->Number(), b->Priority, b->Caption);
    TQueuesNode* queues = tree.QueuesNode;
    if (!queues)
        return text;
    const QList<TQueueNode*> all = queues->Queues();
    // A full list names every queue whatever the mask, but states and lists below still need the
    // mask. For example, 'X' sends mask 0 and so gets only names and buttons.
    for (const TQueueNode* q : all)
        if (full || (q->Mask() & mask)) {
            text += QueueName(q->Mask(), q->Caption);
            typed.Names.append({q->Mask(), q->Caption});
        }
    if (flags & TQueuesNode::QueueState)
        for (const TQueueNode* q : all)
            if (q->Mask() & mask) {
                const TQueueState state = QueueState(*q);
                AppendQueueState(text, state);
                text += CallWaitState(CallingCycle::WaitOf(*queues, *q));
                typed.Open.append({state.Mask, state.Open != 0});
            }
    if (flags & TQueuesNode::CandidateList) {
        // A single stack buffer is reused for every record.
        char record[RecordSize];
        for (const TQueueNode* q : all) {
            const int m = q->Mask();
            if (!(m & mask))
                continue;
            // This is an estimate only: 12 bytes of list framing plus, per candidate, 6 bytes of
            // framing and the record.
            text.reserve(text.size() + 12 + q->Candidates.size() * (6 + RecordSize));
            text += CandidateListStart(m);
            TStateUpdate::TCandidateList& list = typed.Lists.emplace_back();
            list.Mask = m;
            list.Candidates.reserve(q->Candidates.size());
            for (TCandidate* c : q->Candidates) {
                // Position is stored back into the candidate before writing, so that the record
                // carries the position at this moment.
                c->Position = c->CurrentPosition();
                c->WriteRecord(record);
                AppendCandidate(text, m, record);
                list.Candidates.append({c->Number, c->State, c->CallCount});
            }
            text += CandidateListEnd(m);
        }
    }
    return text;
}

void DistributeBroadcast(TSetupTree& tree, int mask, int flags) {
    TStateUpdate update;
    const QByteArray text = ComposeBroadcast(tree, mask, flags, &update);
    // The followers first: an operator side that answers at once starts a broadcast of its own.
    tree.Ports().Link().Follow(update);
    tree.Ports().Link().Distribute(text);
}

void DistributeOpened(IQueueLink& link, bool open) {
    TStateUpdate update;
    update.RoomOpen = open;
    // As in DistributeBroadcast, the typed followers come first, then the text.
    link.Follow(update);
    link.Distribute(OpenedState(open));
}

namespace {

// Delivers what the engine distributes to this program's operator side.
class TLocalLink final : public QObject, public IQueueLink {
public:
    // The tree is the QObject parent, so the link is deleted with it. The QPointer turns delivery
    // into a no-op if the tree is gone first.
    explicit TLocalLink(TSetupTree* tree) : QObject(tree), Tree(tree) {}
    void Distribute(const QByteArray& text) override {
        if (Tree)
            Tree->DeliverToOperator(text);
    }

private:
    QPointer<TSetupTree> Tree;
};

} // namespace

void InstallLocalEngine(TSetupTree& tree) {
    ExecuteHere(tree);
    tree.Ports().SetLink(new TLocalLink(&tree));
}

} // namespace EngineCommands
