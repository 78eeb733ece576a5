/*
 * Keeps one queue's candidates in order, issues their numbers, drives calling and finishing, and
 * saves the day's state to a binary data file. Each operation that changes the list ends in
 * StoreData, which traces the list to the history and writes the file asynchronously, usually
 * followed by BroadcastQueue through the parent queues node. The file holds a header (version,
 * day, next number), fixed-size candidate records and a trailing served tally. LoadData ignores
 * another version, starts a new day empty, and otherwise rebuilds the list and its call
 * registrations. A failed write is remembered and retried from Tick until one succeeds.
 */
#include "engine/queuenode.h"

#include "engine/buttonsnode.h"
#include "engine/datetime.h"
#include "engine/durablefile.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "engine/statisticsnode.h"
#include "engine/timetablenode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

double TimeOfDay() {
    // Now comes from TClock; converted to the engine's day-number form.
    return DateTimeNumber::FromTime(TClock::Now().time());
}

double Today() {
    return DateTimeNumber::FromDate(TClock::Now().date());
}

void PutDouble(char* p, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The raw bit pattern is stored little-endian, so the file does not depend on the host's byte
    // order; GetDouble reverses it.
    qToLittleEndian<quint64>(bits, p);
}

double GetDouble(const char* p) {
    quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A new day: every photo of the folder goes; the first one that cannot be deleted stops it.
void DeletePhotos() {
    QDir folder(AbsoluteFromProgram(u"Fotky"_s));
    // Hidden files are listed as well, so hidden photos are deleted too.
    const QStringList photos = folder.entryList({u"*.jpg"_s}, QDir::Files | QDir::Hidden);
    for (const QString& name : photos)
        if (!folder.remove(name))
            return;
}

// Opens the tally after the records; LoadServed looks for it to tell a tally from leftover bytes.
constexpr char kTallyMark[] = "Srv1";

// Seconds between two times of day, never negative and never more than a day (times read from
// a damaged file may be anything).
qint64 SecondsBetween(double from, double to) {
    // One day-number unit is 86400 seconds: from 0.5 to 0.5125 gives 1080; the negated test turns
    // NaN into 0 as well.
    const double seconds = (to - from) * 86400.0;
    if (!(seconds > 0))
        return 0;
    return std::llround(std::min(seconds, 86400.0));
}

// What a served candidate adds to the day's waiting and serving seconds.
std::pair<qint64, qint64> ServedSeconds(const TCandidate& c) {
    // Issued carries a date; converting to a time and back keeps just the time of day, comparable
    // with the call times. Without a call the whole stay counts as waiting.
    const double arrival = DateTimeNumber::FromTime(DateTimeNumber::ToTime(c.Issued));
    if (c.FirstCall <= 0)
        return {SecondsBetween(arrival, c.DoneAt), 0};
    return {SecondsBetween(arrival, c.FirstCall), SecondsBetween(c.LastCall, c.DoneAt)};
}

TChangingRoom ReadRoom(const QString& path) {
    TChangingRoom room;
    TRegistry reg;
    // A key that does not open leaves the default room.
    if (reg.OpenKey(path, false)) {
        room.Enabled = reg.ReadBool(u"RoomEnabled"_s);
        room.DoorSensor = quint8(reg.ReadInteger(u"DoorSensor"_s));
        room.HWNumber = reg.ReadInteger(u"HWNumber"_s);
    }
    return room;
}

} // namespace

TQueueNode::TQueueNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Fronta"_s;
    AddText = u"Frontu"_s;
    TitleText = u"fronty"_s;
    EditorClass = u"TSetupQueue"_s;
    Editable = true;
    Kind = NumberedItem;
    // Pictures: open and closed. Every queue starts open.
    ImageIndex = 0;
    InactiveImageIndex = 1;
    Active = true;
}

TQueueNode::~TQueueNode() {
    // The refusal candidate is not in the list, so it is freed on its own.
    FreeRefusalCandidate();
    while (!Candidates.isEmpty())
        delete Candidates.takeLast();
}

namespace {

// The classes of the queue's tree; none outside a tree.
const TQueueChildClasses& ChildClassesOf(const TSetupTree* tree) {
    static const TQueueChildClasses none;
    // A static empty set lets callers test its factories without checking for a tree.
    return tree ? tree->QueueChildClasses : none;
}

} // namespace

TQueuesNode* TQueueNode::QueuesNode() const {
    // Null when the parent is no queues node; callers test it.
    return dynamic_cast<TQueuesNode*>(Parent);
}

void TQueueNode::CreateFixedChildren() {
    TimeTable = AddFixedChild<TTimeTableNode>();
    Statistics = AddFixedChild<TStatisticsNode>();
    const TQueueChildClasses& classes = ChildClassesOf(Tree());
    if (classes.AudioOutput)
        AudioOutput = classes.AudioOutput(Tree(), this);
    if (classes.Ticket)
        TicketLayout = classes.Ticket(Tree(), this);
    // The candidates loaded while the queue was being built print with today's layout.
    for (TCandidate* c : Candidates)
        if (!c->Layout)
            c->Layout = TicketLayout;
    UpdateTicketNodes();
}

void TQueueNode::Load(TRegistry& key) {
    // Defaults are set first and passed as fallbacks, so a missing value keeps its default;
    // UnabledAction falls back to its current value.
    CountOut = 10;
    ReturnTime = 10;
    RepeatTime = 2;
    MinNumber = 100;
    MaxNumber = 999;
    MinNumber = key.ReadInteger(u"Min"_s, MinNumber);
    MaxNumber = key.ReadInteger(u"Max"_s, MaxNumber);
    CountOut = key.ReadInteger(u"Count Out"_s, CountOut);
    ReturnTime = key.ReadInteger(u"Return Time"_s, ReturnTime);
    RepeatTime = key.ReadInteger(u"Repeat Time"_s, RepeatTime);
    UnabledAction = quint8(key.ReadInteger(u"Unabled Action"_s, UnabledAction));

    const QString rooms = KeyPath() + u"\\ChangingRooms"_s;
    TRegistry reg;
    if (reg.OpenKey(rooms, true)) {
        RoomA = ReadRoom(rooms + u"\\ChangingRoomA"_s);
        // Room B is read only when room A is enabled, else it is reset to a default room.
        RoomB = RoomA.Enabled ? ReadRoom(rooms + u"\\ChangingRoomB"_s) : TChangingRoom{};
    }

    if (NextNumber > MaxNumber || NextNumber < MinNumber)
        NextNumber = MinNumber;
    LoadData();
}

void TQueueNode::SetActive(bool open) {
    const bool changed = open != Active;
    // The base class always runs; only a real change broadcasts every queue's state, restarts the
    // device configuration and notifies.
    TSetupNode::SetActive(open);
    if (!changed)
        return;
    if (TQueuesNode* queues = QueuesNode())
        queues->Broadcast(queues->AllQueues(), TQueuesNode::QueueState);
    Tree()->Ports().Devices().RestartConfiguration();
    NotifyChanged();
}

// --- Queries.

int TQueueNode::TakeNumber() {
    // Numbers stay inside the queue's range, and inside the three digits of the messages,
    // even when the range changed during the day.
    const int low = std::clamp(MinNumber, 0, 999);
    // Min 100, Max 105 and Next 105 issue 105 and wrap Next to 100; Next 50 is first raised to
    // 100; a Max below Min gives a one-number range.
    const int high = std::clamp(std::max(MaxNumber, MinNumber), low, 999);
    const int number = std::clamp(NextNumber, low, high);
    NextNumber = number >= high ? low : number + 1;
    return number;
}

int TQueueNode::ActiveCount() const {
    return int(std::count_if(Candidates.begin(), Candidates.end(),
                             [](const TCandidate* c) { return c->IsActive(); }));
}

int TQueueNode::WaitingNumber(int n) const {
    if (n < 1)
        return -1;
    // Counts waiting and chosen candidates in list order: n = 1 gives the first of them, and fewer
    // than n gives -1.
    for (const TCandidate* c : Candidates)
        if ((c->IsWaiting() || c->State == TCandidate::Chosen) && --n == 0)
            return c->Number;
    return -1;
}

TCandidate* TQueueNode::FindCandidate(int number) const {
    int i = IndexOfCandidate(number);
    return i < 0 ? nullptr : Candidates.at(i);
}

int TQueueNode::IndexOfCandidate(int number) const {
    // The first candidate with the number wins.
    for (int i = 0; i < Candidates.size(); ++i)
        if (Candidates.at(i)->Number == number)
            return i;
    return -1;
}

// --- List helpers.

TCandidate* TQueueNode::TakeCandidate(int index) {
    if (index < 0 || index >= Candidates.size())
        return nullptr;
    return Candidates.takeAt(index);
}

void TQueueNode::InsertCandidate(int index, TCandidate* candidate) {
    // The index is clamped, so -1 inserts at the front and a too-large one appends.
    Candidates.insert(std::clamp(index, 0, int(Candidates.size())), candidate);
}

void TQueueNode::MoveCandidate(int from, int to) {
    if (from == to || from < 0 || from >= Candidates.size())
        return;
    // The target is clamped to the last index, so a move past the end lands last.
    Candidates.move(from, std::clamp(to, 0, int(Candidates.size()) - 1));
}

void TQueueNode::CallEnded() {
    // Tells the door logic, scoped by this queue's mask, that its call ended.
    Tree()->Ports().Devices().DoorEvent(IEngineDevices::DoorCallEnded, Mask());
}

void TQueueNode::CandidateFreed(TCandidate* candidate) {
    // While DiscardCandidates runs, frees are not passed to the devices or the call list.
    if (Discarding)
        return;
    Tree()->Ports().Devices().CandidateFreed(candidate);
    if (candidate->Number != 0)
        Tree()->Ports().Devices().ClearNumber(candidate->Number);
    if (TQueuesNode* queues = QueuesNode())
        queues->ForgetCall(candidate);
}

void TQueueNode::DiscardCandidates() {
    Discarding = true;
    FreeRefusalCandidate();
    while (!Candidates.isEmpty())
        delete Candidates.takeLast();
    Discarding = false;
}

// --- Operations.

TCandidate* TQueueNode::NewCandidate(int reason, int priority, const QString& note) {
    auto* c = new TCandidate(this, TicketLayout);
    c->Number = TakeNumber();
    c->Reason = quint8(reason);
    c->Kind = quint8(priority);
    c->SetNote(note);
    // Drawn from 0 to MaxPhotoId inclusive.
    c->PhotoId = qint32(QRandomGenerator::global()->bounded(TCandidate::MaxPhotoId + 1));
    AddCandidate(c);
    return c;
}

void TQueueNode::AddCandidate(TCandidate* c) {
    if (!c)
        return;
    c->Queue = this;
    // Ordinary candidates are appended and alert the stations only when they are the sole active
    // one. Urgent ones go before the first waiting non-urgent candidate, so behind earlier urgent
    // and already called ones, or last when there is none.
    if (!c->IsUrgent()) {
        Candidates.append(c);
        if (ActiveCount() == 1)
            SendAlert(StationMessage::AlertNewIntoEmpty);
    } else {
        auto at = std::find_if(Candidates.begin(), Candidates.end(), [](const TCandidate* o) {
            return o->Kind < TCandidate::Urgent && o->IsWaiting();
        });
        Candidates.insert(at, c);
        SendAlert(StationMessage::AlertNewUrgent);
    }
    c->EnteredAt = TimeOfDay();
    c->EnteredPosition = c->CurrentPosition();
    // A negative first position marks a candidate never queued before, so statistics record it
    // once and not again after a move to another queue.
    if (c->FirstPosition < 0) {
        c->FirstPosition = c->CurrentPosition();
        if (Statistics)
            Statistics->Record(*c);
    }
    StoreData();
}

void TQueueNode::CallNext() {
    TQueuesNode* queues = QueuesNode();
    bool changed = false;
    bool done = false;
    // One walk: a chosen or calling candidate ends it and returns at once; called or served
    // candidates are finished on the way; the first waiting one is chosen, its caller taken from
    // the command's origin or this host's name.
    for (TCandidate* c : std::as_const(Candidates)) {
        if (c->State == TCandidate::Chosen || c->State == TCandidate::Calling)
            return;
        if (c->State == TCandidate::WasCalled || c->State == TCandidate::BeingServed) {
            c->SetState(TCandidate::Done);
            changed = done = true;
        } else if (c->IsWaiting()) {
            SendAlert(StationMessage::AlertOver);
            c->SetState(TCandidate::Chosen);
            c->CalledBy = Tree() && !Tree()->CommandOrigin.isEmpty() ? Tree()->CommandOrigin
                                                                     : QSysInfo::machineHostName();
            if (queues)
                queues->AppendCall(c);
            changed = true;
            break;
        }
    }
    if (done)
        TrimHistory();
    if (changed) {
        StoreData();
        BroadcastQueue();
    }
}

void TQueueNode::NotCome() {
    SendAlert(StationMessage::AlertOver);
    auto it = std::find_if(Candidates.begin(), Candidates.end(),
                           [](const TCandidate* c) { return c->State == TCandidate::WasCalled; });
    if (it == Candidates.end())
        return;
    TCandidate* c = *it;
    const int i = int(it - Candidates.begin());
    // Only the first called candidate is handled. With RepeatTime 2, call counts 1 and 2 send it
    // back three places (clamped at the end); a third marks it not come. Either way the next one
    // is called.
    if (c->CallCount <= RepeatTime) {
        c->SetState(TCandidate::WaitingAgain);
        MoveCandidate(i, i + 3);
    } else {
        c->SetState(TCandidate::NotCame);
        TrimHistory();
    }
    StoreData();
    BroadcastQueue();
    CallNext();
}

void TQueueNode::MarkDone(int number) {
    TCandidate* c = FindCandidate(number);
    if (!c)
        return;
    if (c->State == TCandidate::Calling)
        CallEnded();
    if (!c->IsFinished()) {
        // It moves to the boundary of finished and unfinished ones, keeping finished candidates at
        // the front as TrimHistory expects.
        auto first = std::find_if(Candidates.begin(), Candidates.end(),
                                  [](const TCandidate* o) { return !o->IsFinished(); });
        MoveCandidate(IndexOf(c), int(first - Candidates.begin()));
    }
    c->SetState(TCandidate::Done);
    StoreData();
    BroadcastQueue();
}

void TQueueNode::MoveToEnd(int number) {
    TCandidate* c = TakeCandidate(IndexOfCandidate(number));
    if (!c)
        return;
    // Called and finished candidates wait again; waiting ones keep their state. An unknown number
    // gives -1 and TakeCandidate returns null.
    switch (c->State) {
    case TCandidate::Calling:
    case TCandidate::WasCalled:
    case TCandidate::BeingServed:
    case TCandidate::NotCame:
    case TCandidate::Done:
        c->SetState(TCandidate::WaitingAgain);
        break;
    default:
        break;
    }
    Candidates.append(c);
    StoreData();
    BroadcastQueue();
}

void TQueueNode::MoveForward(int number) {
    TCandidate* c = FindCandidate(number);
    // Only waiting non-urgent candidates move, and only forward, to the first such place, so they
    // stay behind urgent ones.
    if (!c || !c->IsWaiting() || c->Kind >= TCandidate::Urgent)
        return;
    auto first = std::find_if(Candidates.begin(), Candidates.end(), [](const TCandidate* o) {
        return o->IsWaiting() && o->Kind < TCandidate::Urgent;
    });
    const int from = IndexOf(c);
    const int to = int(first - Candidates.begin());
    if (to >= from)
        return;
    MoveCandidate(from, to);
    StoreData();
    BroadcastQueue();
}

void TQueueNode::DeleteCandidate(int number) {
    const int i = IndexOfCandidate(number);
    if (i < 0)
        return;
    if (Candidates.at(i)->State == TCandidate::Calling)
        CallEnded();
    // Traced before the delete and marked removed, so the history keeps it after it leaves the
    // list.
    TCandidateTrace removed = TraceOf(*Candidates.at(i));
    removed.State = TCandidateTrace::Removed;
    Tree()->Ports().History().Trace({removed});
    delete TakeCandidate(i);
    StoreData();
    BroadcastQueue();
}

void TQueueNode::MoveToQueue(int number, TQueueNode* target) {
    const int i = IndexOfCandidate(number);
    if (i < 0 || !target)
        return;
    if (Candidates.at(i)->State == TCandidate::Calling)
        CallEnded();
    TCandidate* c = TakeCandidate(i);
    // Queued in the target through AddCandidate, so its ordering and alerts apply; both queues are
    // saved and broadcast, once when the target is this queue.
    c->SetState(TCandidate::FromOther);
    c->Queue = target;
    c->Layout = target->TicketLayout;
    target->AddCandidate(c);
    StoreData();
    BroadcastQueue();
    if (target != this) {
        target->StoreData();
        target->BroadcastQueue();
    }
}

void TQueueNode::SetReason(int number, int reason) {
    TCandidate* c = FindCandidate(number);
    if (!c)
        return;
    c->Reason = quint8(reason);
    TQueuesNode* queues = QueuesNode();
    // The reason's button may set a priority; when urgency flips, the candidate is re-added so its
    // place follows AddCandidate, which also resets its entry time and position.
    if (std::optional<int> priority = queues ? queues->ButtonPriority(reason) : std::nullopt) {
        const bool wasUrgent = c->IsUrgent();
        c->Kind = quint8(*priority);
        if (wasUrgent != c->IsUrgent())
            AddCandidate(TakeCandidate(IndexOf(c)));
    }
    StoreData();
    BroadcastQueue();
}

void TQueueNode::SetNote(int number, const QString& text) {
    TCandidate* c = FindCandidate(number);
    if (!c)
        return;
    c->SetNote(text);
    StoreData();
    BroadcastQueue();
}

void TQueueNode::EmptyQueue() {
    while (!Candidates.isEmpty())
        delete Candidates.takeLast();
    StoreData();
    BroadcastQueue();
}

void TQueueNode::RecordServed(const TCandidate& candidate) {
    const auto [wait, serve] = ServedSeconds(candidate);
    // The sums go through SetServed, which clamps them.
    SetServed(qint64(ServedCount) + 1, WaitSeconds + wait, ServeSeconds + serve);
}

double TQueueNode::AverageServeMinutes() const {
    // 3 served in 1800 seconds give 10 minutes each; none gives 0.
    return ServedCount > 0 ? double(ServeSeconds) / 60.0 / ServedCount : 0.0;
}

void TQueueNode::SetServed(qint64 count, qint64 waitSeconds, qint64 serveSeconds) {
    // Kept within what the file's tally holds, so that a reload finds the same.
    constexpr qint64 most = std::numeric_limits<qint32>::max();
    ServedCount = int(std::clamp<qint64>(count, 0, most));
    WaitSeconds = std::clamp<qint64>(waitSeconds, 0, most);
    ServeSeconds = std::clamp<qint64>(serveSeconds, 0, most);
    WaitMinutes = int(std::llround(double(WaitSeconds) / 60.0));
    ServeMinutes = int(std::llround(double(ServeSeconds) / 60.0));
}

void TQueueNode::TrimHistory() {
    auto first = std::find_if(Candidates.begin(), Candidates.end(),
                              [](const TCandidate* c) { return !c->IsFinished(); });
    const int finished = int(first - Candidates.begin());
    // All but the last CountOut finished candidates go: 12 finished with CountOut 10 deletes the
    // first 2, and a negative CountOut keeps none.
    for (int n = finished - std::max(CountOut, 0); n > 0; --n)
        delete Candidates.takeFirst();
}

void TQueueNode::SendAlert(quint8 kind) {
    // A fixed prefix, the first three characters of the queue's key and one kind byte.
    QByteArray text = "*pQ" + KeyName.toLatin1().left(3);
    text.append(char(kind));
    Tree()->Ports().Link().Distribute(text);
}

void TQueueNode::BroadcastQueue() {
    if (TQueuesNode* queues = QueuesNode())
        queues->Broadcast(Mask(), TQueuesNode::QueueState + TQueuesNode::CandidateList);
}

// --- The data file.

QString TQueueNode::DataFileName() const {
    return AbsoluteFromProgram(u"Queue number "_s + KeyName + u".data"_s);
}

QByteArray TQueueNode::ComposeData(double version, double date, int nextNumber,
                                   const QList<TCandidate*>& candidates) {
    // Version at 0, date at 8, next number at 16, the rest of the header zero; records follow back
    // to back.
    QByteArray bytes(HeaderSize, '\0');
    PutDouble(bytes.data(), version);
    PutDouble(bytes.data() + 8, date);
    qToLittleEndian<qint32>(nextNumber, bytes.data() + 16);
    bytes.reserve(HeaderSize + TCandidate::RecordSize * candidates.size());
    for (const TCandidate* c : candidates)
        c->WriteRecord(bytes);
    return bytes;
}

QByteArray TQueueNode::DataBytes() const {
    // The tally follows the records, which LoadServed relies on.
    return ComposeData(TSetupTree::VersionNumber(), Today(), NextNumber, Candidates) +
           ServedTally();
}

bool TQueueNode::SaveData() {
    return WriteFileDurably(DataFileName(), DataBytes());
}

TCandidateTrace TQueueNode::TraceOf(const TCandidate& c) const {
    TCandidateTrace t;
    t.Day = DateTimeNumber::ToDate(c.Issued);
    t.IssuedMs = std::llround(c.Issued * 86400000.0);
    t.Draw = c.PhotoId;
    t.Number = c.Number;
    t.QueueKey = KeyName;
    t.QueueName = Caption;
    t.Reason = c.Reason;
    if (const TButtonsNode* buttons = Tree() ? Tree()->ButtonsNode : nullptr)
        for (const auto& child : buttons->Children())
            if (child->Kind == TSetupNode::NumberedItem && child->Number() == c.Reason)
                t.ReasonName = child->Caption;
    t.Kind = c.Kind;
    t.ByHand = c.Note == TButtonsNode::ManualNote();
    auto timeOf = [](double v) { return v > 0 ? DateTimeNumber::ToTime(v) : QTime(); };
    t.Arrival = DateTimeNumber::ToTime(c.Issued);
    t.FirstCall = timeOf(c.FirstCall);
    t.LastCall = timeOf(c.LastCall);
    t.Finish = timeOf(c.DoneAt);
    t.State = c.State;
    t.Calls = c.CallCount;
    t.Station = c.CalledBy;
    return t;
}

void TQueueNode::TraceHistory() const {
    if (Candidates.isEmpty() || !Tree())
        return;
    std::vector<TCandidateTrace> traces;
    traces.reserve(size_t(Candidates.size()));
    for (const TCandidate* c : Candidates)
        traces.push_back(TraceOf(*c));
    Tree()->Ports().History().Trace(traces);
}

void TQueueNode::StoreData() {
    // Each store traces the whole list first. The sequence number lets DataWritten tell which
    // write answered; the weak pointer to Life keeps a late callback from touching a destroyed
    // node.
    TraceHistory();
    const quint64 seq = ++DataQueued;
    std::weak_ptr<int> life = Life;
    WriteFileDurablyLater(
        DataFileName(), DataBytes(),
        [this, life, seq](int error) {
            if (!life.expired())
                DataWritten(seq, error);
        },
        true);
}

void TQueueNode::WhenStored(std::function<void(bool stored)> then) {
    if (StoreAnswered()) {
        // Nothing is on its way to the disk: what is in memory is there, unless writing fails.
        then(WriteError == 0);
        return;
    }
    // The waiter is tied to the newest queued sequence and runs when that write or a later one
    // answers.
    StoreWaiters.push_back({DataQueued, std::move(then)});
}

void TQueueNode::DataWritten(quint64 seq, int error) {
    DataAnswered = std::max(DataAnswered, seq);
    // Only the first failure warns and arms the retry; the all-clear needs the newest queued write
    // to succeed, so an older success cannot clear a newer failure.
    if (error != 0 && WriteError == 0) {
        WriteError = error;
        RetryIn = RetryTicks;
        qWarning("Lobrana: queue %s: %s", qPrintable(KeyName), qPrintable(WriteWarning()));
        Tree()->Ports().Link().Distribute(
            StationMessage::QueueWriteWarning(KeyName.toInt(), WriteWarning()));
    } else if (error == 0 && WriteError != 0 && seq == DataQueued) {
        // Written again, with everything that changed meanwhile.
        WriteError = 0;
        qInfo("Lobrana: queue %s: the data file is written again", qPrintable(KeyName));
        Tree()->Ports().Link().Distribute(StationMessage::QueueWriteWarning(KeyName.toInt(), {}));
    }
    // The waiters of this write and of the older ones it replaced; run after they are taken
    // out, as one may change the queue again.
    std::vector<TStoreWaiter> ready;
    // Waiters of later writes stay in front; those of this write or older ones move to ready.
    auto keep = std::partition(StoreWaiters.begin(), StoreWaiters.end(),
                               [seq](const TStoreWaiter& w) { return w.Seq > seq; });
    std::move(keep, StoreWaiters.end(), std::back_inserter(ready));
    StoreWaiters.erase(keep, StoreWaiters.end());
    for (TStoreWaiter& w : ready)
        w.Then(error == 0);
}

void TQueueNode::Tick() {
    // Retries only while an error stands and no write is pending, once every RetryTicks ticks; the
    // statistics file is rewritten too.
    if (WriteError == 0 || !StoreAnswered() || --RetryIn > 0)
        return;
    RetryIn = RetryTicks;
    if (Statistics)
        Statistics->StoreFile();
    StoreData();
}

QString TQueueNode::WriteWarning() const {
    return WriteError == 0 ? QString()
                           : WriteWarningFor(QFileInfo(DataFileName()).absolutePath(), WriteError);
}

QString TQueueNode::WriteWarningFor(const QString& folder, int error) {
    QString cause;
    // Common errno values get a Czech cause; any other shows the strerror text.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        cause = u"disk je plný"_s;
        break;
    case EROFS:
        cause = u"disk je jen pro čtení"_s;
        break;
    case EACCES:
    case EPERM:
        cause = u"chybí oprávnění k zápisu"_s;
        break;
    default:
        cause = u"chyba zápisu (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(error)));
        break;
    }
    return u"Nelze zapisovat do "_s + folder + u" : "_s + cause;
}

void TQueueNode::WithdrawCandidate(TCandidate* c) {
    const int i = int(Candidates.indexOf(c));
    if (i < 0)
        return;
    if (c->State == TCandidate::Calling)
        CallEnded();
    // Its number is issued again when no other was taken since.
    const int next = NextNumber;
    // Range 100-999, withdrawn 105, next 106: taking 105 again leaves 106, so 105 becomes next;
    // had 106 been issued, next stays 107. After 999 the wrap to 100 works the same.
    NextNumber = c->Number;
    TakeNumber();
    NextNumber = NextNumber == next ? c->Number : next;
    Tree()->Ports().History().Withdraw(TraceOf(*c));
    delete TakeCandidate(i);
    StoreData();
    BroadcastQueue();
}

QByteArray TQueueNode::ServedTally() const {
    QByteArray tally(kTallyMark, 4);
    // The mark is followed by three little-endian 32-bit fields at 4, 8 and 12.
    tally.resize(TallySize);
    const qint32 clamp = std::numeric_limits<qint32>::max();
    qToLittleEndian<qint32>(ServedCount, tally.data() + 4);
    qToLittleEndian<qint32>(qint32(std::min<qint64>(WaitSeconds, clamp)), tally.data() + 8);
    qToLittleEndian<qint32>(qint32(std::min<qint64>(ServeSeconds, clamp)), tally.data() + 12);
    return tally;
}

void TQueueNode::LoadServed(const QByteArray& bytes) {
    // The bytes past the whole records must equal TallySize and start with the mark; negative
    // fields count as damage.
    const qsizetype tail = (bytes.size() - HeaderSize) % TCandidate::RecordSize;
    const char* at = bytes.constData() + bytes.size() - TallySize;
    if (tail == TallySize && std::memcmp(at, kTallyMark, 4) == 0) {
        const qint32 count = qFromLittleEndian<qint32>(at + 4);
        const qint32 wait = qFromLittleEndian<qint32>(at + 8);
        const qint32 serve = qFromLittleEndian<qint32>(at + 12);
        if (count >= 0 && wait >= 0 && serve >= 0) {
            SetServed(count, wait, serve);
            return;
        }
    }
    // A file without a tally (or with a damaged one): the finished candidates it holds.
    SetServed(0, 0, 0);
    // Done candidates of the loaded list are counted again through RecordServed.
    for (const TCandidate* c : std::as_const(Candidates))
        if (c->State == TCandidate::Done)
            RecordServed(*c);
}

void TQueueNode::LoadData() {
    bool ok = false;
    const QByteArray bytes = ReadWholeFile(DataFileName(), &ok);
    // Unreadable, short or other-version files leave the queue as it is.
    if (!ok || bytes.size() < 8)
        return;
    // A file of another program version is ignored (and overwritten at the next save).
    if (GetDouble(bytes.constData()) != TSetupTree::VersionNumber())
        return;
    if (bytes.size() < 16)
        return;
    TQueuesNode* queues = QueuesNode();
    // Whatever is in memory goes, also on a reload after midnight. Freeing a candidate clears
    // its number and call-list entry; a call in progress releases its door hold first, so the
    // door locks count it once even when it is registered again below.
    while (!Candidates.isEmpty()) {
        // Each old candidate is deleted at the end of its iteration, after CallEnded for a
        // registered call in progress.
        std::unique_ptr<TCandidate> old(Candidates.takeLast());
        if (old->State == TCandidate::Calling && queues && queues->CallList.contains(old.get()))
            CallEnded();
    }
    // The stored date against today's decides a new day.
    if (DateTimeNumber::ToDate(GetDouble(bytes.constData() + 8)) != TClock::Now().date()) {
        // A new day: the photos go and the queue starts empty, numbered from its minimum. The
        // empty day is written at once, so that a restart later today does not take it for a
        // new day again (and delete the photos of today's candidates).
        NextNumber = MinNumber;
        SetServed(0, 0, 0);
        DeletePhotos();
        StoreData();
        return;
    }
    if (bytes.size() < HeaderSize)
        return;
    NextNumber = qFromLittleEndian<qint32>(bytes.constData() + 16);
    // Records are read while a whole one fits; reading stops at the first invalid record, dropping
    // any after it.
    for (qsizetype at = HeaderSize; at + TCandidate::RecordSize <= bytes.size();
         at += TCandidate::RecordSize) {
        auto c = std::make_unique<TCandidate>(this, TicketLayout);
        c->ReadRecord(bytes.constData() + at);
        if (!c->IsValid()) {
            // Nothing of it is known: do not clear any display number for it.
            c->Queue = nullptr;
            break;
        }
        TCandidate* loaded = c.release();
        Candidates.append(loaded);
        // Chosen and calling candidates are registered again in the parent's call list.
        if (queues && (loaded->State == TCandidate::Chosen || loaded->State == TCandidate::Calling))
            queues->RegisterCall(loaded);
    }
    // Read after the list, so the fallback can count the loaded Done candidates.
    LoadServed(bytes);
    // The day so far, again: what the history missed before a crash is told now.
    TraceHistory();
}

// --- Ticket layouts.

void TQueueNode::FreeRefusalCandidate() {
    delete RefusalCandidate;
    RefusalCandidate = nullptr;
}

void TQueueNode::RemoveLayout(TSetupNode*& layout) {
    if (!layout)
        return;
    TSetupNode* node = layout;
    // Cleared before RemoveChild, so the member never points at a removed node.
    layout = nullptr;
    RemoveChild(node);
}

void TQueueNode::UpdateTicketNodes() {
    const TQueueChildClasses& classes = ChildClassesOf(Tree());
    // Action 1 needs a deny layout and a refusal candidate printing on it, action 2 a tomorrow
    // layout; any other value removes both and the refusal candidate. Existing layouts are kept,
    // only missing ones made.
    switch (UnabledAction) {
    case 1:
        if (!DenyLayout && classes.DenyTicket)
            DenyLayout = classes.DenyTicket(Tree(), this);
        if (!RefusalCandidate)
            RefusalCandidate = new TCandidate(this, DenyLayout);
        // Set each time, as the deny layout may be made after the refusal candidate.
        RefusalCandidate->Layout = DenyLayout;
        RemoveLayout(TomorrowLayout);
        break;
    case 2:
        RemoveLayout(DenyLayout);
        FreeRefusalCandidate();
        if (!TomorrowLayout && classes.TomorrowTicket)
            TomorrowLayout = classes.TomorrowTicket(Tree(), this);
        break;
    default:
        RemoveLayout(DenyLayout);
        FreeRefusalCandidate();
        RemoveLayout(TomorrowLayout);
        break;
    }
}
