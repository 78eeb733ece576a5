/*
 * Keeps one candidate's state changes with their time stamps, and turns the candidate into and out
 * of its fixed 102-byte record. Each field sits at a fixed offset: integers as little-endian
 * 32-bit values, doubles as their raw 64-bit IEEE pattern in the same byte order, and the note as
 * a length byte followed by up to 30 CP1250 bytes. SetState stamps the call and done times from
 * the clock and, on the first call and on each finish, feeds the owning queue's statistics and
 * served record. The destructor tells the owning queue that the candidate is gone.
 */
#include "engine/candidate.h"

#include "codec/cp1250.h"
#include "engine/datetime.h"
#include "engine/queuenode.h"
#include "engine/statisticsnode.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Offsets of the record's fields.
enum : int {
    // Each offset is the previous one plus that field's size: OffIssued 4 plus an 8-byte double
    // gives 12, and the note's length byte plus 30 bytes takes 51 to 82. The last integer, at 98,
    // ends at 102, which is RecordSize.
    OffNumber = 0,
    OffIssued = 4,
    OffCallStamp = 12,
    OffKind = 16,
    OffReason = 17,
    OffCallCount = 18,
    OffFirstCall = 22,
    OffLastCall = 30,
    OffDoneAt = 38,
    OffState = 46,
    OffPhotoId = 47,
    OffNote = 51,
    OffFirstPosition = 82,
    OffPosition = 86,
    OffEnteredAt = 90,
    OffEnteredPosition = 98,
};

void PutInt(char* p, qint32 v) {
    qToLittleEndian<qint32>(v, p);
}

// The bits are copied with memcpy rather than through a cast, so the double's exact pattern is
// stored in the same byte order as the integers.
void PutDouble(char* p, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, p);
}

qint32 GetInt(const char* p) {
    return qFromLittleEndian<qint32>(p);
}

double GetDouble(const char* p) {
    quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Only the clock time goes in, without the date, so FirstCall, LastCall and DoneAt hold times of
// day converted by DateTimeNumber.
double TimeOfDay() {
    return DateTimeNumber::FromTime(TClock::Now().time());
}

} // namespace

TCandidate::TCandidate(TQueueNode* queue, TSetupNode* layout)
    : Queue(queue), Layout(layout), Issued(TClock::NowNumber()) {}

TCandidate::~TCandidate() {
    if (Queue)
        Queue->CandidateFreed(this);
}

QString TCandidate::StateName(int state) {
    switch (state) {
    case Waiting:
        return u"Čeká"_s;
    case Chosen:
        return u"Bude vyzván"_s;
    case Calling:
        return u"Je vyzván"_s;
    case WasCalled:
        return u"Byl vyzván"_s;
    case BeingServed:
        return u"Vyřizuje se"_s;
    case WaitingAgain:
        return u"Čeká znovu"_s;
    case FromOther:
        return u"Z jiné fronty"_s;
    case NotCame:
        return u"Nepřišel"_s;
    case Done:
        return u"Vyřízen"_s;
    default:
        return {};
    }
}

// The order matters: DoneAt is tested before it is stamped, so firstDone sees the old value, and
// State is set before the statistics run, so they see the new state.
void TCandidate::SetState(int state) {
    if (state == State)
        return;
    bool firstCall = false;
    if (state == Calling) {
        // StartCall sets the state to Calling before it increments CallCount, so a count of 0 here
        // marks the first call.
        if (CallCount == 0) {
            FirstCall = TimeOfDay();
            LastCall = FirstCall;
            firstCall = true;
        } else {
            LastCall = TimeOfDay();
        }
    }
    // A candidate is served once a day, however often it is marked done again.
    const bool firstDone = state == Done && DoneAt == 0;
    if (state == Done)
        DoneAt = TimeOfDay();
    State = quint8(state);
    if (firstDone && Queue && Queue->Statistics)
        Queue->Statistics->AddDuration(*this);
    // Record runs on the first call and on every change into state 7 or 8. For example, Waiting to
    // NotCame to Done records twice.
    if ((IsFinished() || firstCall) && Queue && Queue->Statistics)
        Queue->Statistics->Record(*this);
    if (firstDone && Queue)
        Queue->RecordServed(*this);
}

int TCandidate::CurrentPosition() const {
    // Every earlier entry below state 7 counts, called and served ones included. For a list of
    // Done, Waiting, BeingServed and then this candidate, the position is 1 + 2 = 3.
    if (!(IsWaiting() || State == Chosen))
        return -1;
    int position = 1;
    if (Queue) {
        for (const TCandidate* c : Queue->Candidates) {
            if (c == this)
                break;
            if (c->State < NotCame)
                ++position;
        }
    }
    return position;
}

bool TCandidate::IsValid() const {
    return Number >= 0 && Number <= 999 && Kind <= Urgent && DoneAt >= 0 && PhotoId >= 0 &&
           State <= Done;
}

void TCandidate::SetNote(const QString& text) {
    Note = text.left(NoteLength);
}

QByteArray TCandidate::Record() const {
    QByteArray out(RecordSize, '\0');
    WriteRecord(out.data());
    return out;
}

void TCandidate::WriteRecord(QByteArray& out) const {
    qsizetype at = out.size();
    out.resize(at + RecordSize);
    WriteRecord(out.data() + at);
}

void TCandidate::WriteRecord(char* out) const {
    // Zeroing first leaves the unused note bytes as zeros.
    std::memset(out, 0, RecordSize);
    PutInt(out + OffNumber, Number);
    PutDouble(out + OffIssued, Issued);
    PutInt(out + OffCallStamp, CallStamp);
    out[OffKind] = char(Kind);
    out[OffReason] = char(Reason);
    PutInt(out + OffCallCount, CallCount);
    PutDouble(out + OffFirstCall, FirstCall);
    PutDouble(out + OffLastCall, LastCall);
    PutDouble(out + OffDoneAt, DoneAt);
    out[OffState] = char(State);
    PutInt(out + OffPhotoId, PhotoId);
    // The note is cut after encoding, so the length byte counts CP1250 bytes and never exceeds 30.
    QByteArray note = Cp1250::Encode(Note).left(NoteLength);
    out[OffNote] = char(note.size());
    std::memcpy(out + OffNote + 1, note.constData(), size_t(note.size()));
    PutInt(out + OffFirstPosition, FirstPosition);
    PutInt(out + OffPosition, Position);
    PutDouble(out + OffEnteredAt, EnteredAt);
    PutInt(out + OffEnteredPosition, EnteredPosition);
}

// The values are taken as they stand, without range checks; IsValid reports whether they are in
// range. The caller must provide 102 readable bytes.
void TCandidate::ReadRecord(const char* in) {
    Number = GetInt(in + OffNumber);
    Issued = GetDouble(in + OffIssued);
    CallStamp = GetInt(in + OffCallStamp);
    Kind = quint8(in[OffKind]);
    Reason = quint8(in[OffReason]);
    CallCount = GetInt(in + OffCallCount);
    FirstCall = GetDouble(in + OffFirstCall);
    LastCall = GetDouble(in + OffLastCall);
    DoneAt = GetDouble(in + OffDoneAt);
    State = quint8(in[OffState]);
    PhotoId = GetInt(in + OffPhotoId);
    // A length byte beyond the field's 30 characters reads only what the field holds.
    int length = std::min(int(quint8(in[OffNote])), NoteLength);
    // A byte without a character reads as the '?' it is written back as, so that what was read
    // is what a save keeps.
    Note = Cp1250::Decode(in + OffNote + 1, length).replace(QChar(0xFFFD), u'?');
    FirstPosition = GetInt(in + OffFirstPosition);
    Position = GetInt(in + OffPosition);
    EnteredAt = GetDouble(in + OffEnteredAt);
    EnteredPosition = GetInt(in + OffEnteredPosition);
}
