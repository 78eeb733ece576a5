/*
 * Builds and reads station messages, the byte strings that begin with "*p" and a letter. The
 * builders append fixed-layout fields (three-digit numbers, raw bytes, little-endian int32s,
 * length-prefixed Windows-1250 texts) to a marker. CommandLength and StateLength walk one message
 * with TLayout to measure it, and the Cut template uses one of them to split a text, skipping each
 * malformed run up to the next "*p" and counting it in the process-wide Counters. The Read
 * functions decode only pieces that were measured first, so they index fields without further
 * bounds checks.
 */
#include "engine/stationmessage.h"

#include "codec/cp1250.h"

#include <QtEndian>

namespace StationMessage {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The three digits at data, or -1 when any of them is no digit.
int Digits3(const char* data) {
    // Reads three bytes without a size check, so callers pass only data whose layout has already
    // been measured.
    if (!IsDigit(data[0]) || !IsDigit(data[1]) || !IsDigit(data[2]))
        return -1;
    // For example, "042" gives 0 * 100 + 4 * 10 + 2 = 42.
    return (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
}

// Walks one message along its layout, field by field. A field can hold, fail for good, or run
// past the bytes at hand; the last counts as "more needed" only when the end may still come.
class TLayout {
public:
    // Next returns bytes as 0..255, so -1 cannot be confused with any byte.
    static constexpr int Missing = -1;

    TLayout(const char* data, qsizetype size, bool endMayCome)
        : Data(data), Size(size), MayCome(endMayCome) {}

    // "*p" and a letter.
    bool Marker() {
        // The first two bytes must be '*' and 'p'; the third, the letter, may be any byte. For
        // example, data "*" of size 1 passes i = 0 and becomes Short at i = 1.
        for (qsizetype i = 0; i < 3 && State == Ok; ++i) {
            if (i >= Size)
                State = Short;
            else if (i < 2 && Data[i] != "*p"[i])
                State = Bad;
        }
        // Set even on failure: every later field call does nothing once State has left Ok, so the
        // position no longer matters.
        At = 3;
        return State == Ok;
    }
    TLayout& Digits() {
        // The end is fixed from At before the loop, so exactly three bytes are checked from the
        // current position.
        for (qsizetype end = At + 3; State == Ok && At < end; ++At) {
            if (At >= Size)
                State = Short;
            else if (!IsDigit(Data[At]))
                State = Bad;
        }
        return *this;
    }
    TLayout& Bytes(qsizetype n) {
        // At is advanced before the comparison. For example, At = 6, n = 102 and Size = 100 give
        // At = 108 > 100, so the message is Short.
        if (State == Ok && (At += n) > Size)
            State = Short;
        return *this;
    }
    // A length byte and that many bytes.
    TLayout& Text() {
        // Next has already consumed the length byte. Missing means the walk is short or failed, so
        // Bytes is skipped.
        const int n = Next();
        return n == Missing ? *this : Bytes(n);
    }
    // A one-byte field of any value; but "*p" there is the next message, and the message
    // before it was cut short. A lone '*' at the end may be either while more may come.
    TLayout& FieldByte() {
        if (State != Ok)
            return *this;
        // For example, "*pM*pX" fails at the '*' because a 'p' follows it. "*pM*" at the end waits
        // while more may come; once the stream is closed, the '*' counts as the field byte.
        if (At >= Size)
            State = Short;
        else if (Data[At] != '*')
            ++At;
        else if (At + 1 < Size && Data[At + 1] == 'p')
            State = Bad;
        else if (At + 1 < Size || !MayCome)
            ++At;
        else
            State = Short;
        return *this;
    }
    // The next byte, or Missing when it has not come (or the walk has failed).
    int Next() {
        if (State != Ok)
            return Missing;
        if (At >= Size) {
            State = Short;
            return Missing;
        }
        // The quint8 cast keeps bytes 128..255 positive.
        return quint8(Data[At++]);
    }
    // Whether a digit comes next; a missing byte makes the message wait when more may come.
    bool DigitFollows() {
        // At the end of a closed stream the state stays Ok and the result is false. This is how a
        // trailing "*pW" is measured as the three-byte keep-alive.
        if (State == Ok && At >= Size && MayCome)
            State = Short;
        return State == Ok && At < Size && IsDigit(Data[At]);
    }
    void Fail() { State = Bad; }
    bool Whole() const { return State == Ok; }
    // > 0: the length of a whole message; 0: more bytes are needed (only when the end may still
    // come); -1: never a message, or cut off by the end of the text.
    qsizetype Length() const {
        if (State == Ok)
            return At;
        // Without MayCome, a Short message gives -1 like a Bad one, so Cut never sees 0.
        return State == Short && MayCome ? 0 : -1;
    }

private:
    // Once Short or Bad, the state never returns to Ok, so a chain such as Digits().Digits() stops
    // at the first failing field.
    enum { Ok, Short, Bad } State = Ok;
    const char* Data;
    qsizetype Size;
    bool MayCome;
    qsizetype At = 0;
};

QByteArray Marker(char letter) {
    QByteArray text;
    AppendMarker(text, letter);
    return text;
}

QByteArray WithNumber(char letter, int value) {
    QByteArray text = Marker(letter);
    AppendNumber3(text, value);
    return text;
}

QByteArray WithTwoNumbers(char letter, int a, int b) {
    QByteArray text = WithNumber(letter, a);
    AppendNumber3(text, b);
    return text;
}

// The length function is called with endMayCome false, so each result is either a whole length of
// at least 3 or -1.
template <class Length>
QList<QByteArray> Cut(const QByteArray& text, int* malformed, std::atomic<int>& counter,
                      Length length) {
    QList<QByteArray> pieces;
    const char* data = text.constData();
    const qsizetype size = text.size();
    int bad = 0;
    qsizetype at = 0;
    while (at < size) {
        const qsizetype n = length(data + at, size - at, false);
        if (n > 0) {
            pieces.append(QByteArray(data + at, n));
            at += n;
        } else {
            // A bad run counts once. The search for the next marker starts at at + 1 so that it
            // cannot find the marker that just failed. For example, "xx*pF" skips to position 2
            // and then cuts the three-byte "*pF".
            ++bad;
            at = NextMarker(data, size, at + 1);
        }
    }
    // The count is added to the caller's counter as well as to the process-wide one.
    if (malformed)
        *malformed += bad;
    if (bad)
        counter += bad;
    return pieces;
}

} // namespace

// The loop stops one byte before size, so a lone '*' at the end is never returned as a marker.
qsizetype NextMarker(const char* data, qsizetype size, qsizetype from) {
    for (qsizetype i = from; i + 1 < size; ++i)
        if (data[i] == '*' && data[i + 1] == 'p')
            return i;
    return size;
}

// --- Building helpers.

void AppendBytes(QByteArray& text, const char* source, qsizetype n) {
    text.append(source, n);
}

void AppendInt32(QByteArray& text, qint32 value) {
    char bytes[4];
    // Little-endian order, matching the qFromLittleEndian reads in ReadQueueState.
    qToLittleEndian<qint32>(value, bytes);
    text.append(bytes, 4);
}

void AppendByte(QByteArray& text, quint8 value) {
    text.append(char(value));
}

void AppendShortText(QByteArray& text, const QString& value) {
    // The encoded text is cut to 255 bytes so that its length fits in the single prefix byte.
    const QByteArray bytes = Cp1250::Encode(value).left(255);
    text.append(char(quint8(bytes.size())));
    text.append(bytes);
}

void AppendNumber3(QByteArray& text, int value) {
    // For example, 7 gives "007".
    if (value >= 0 && value <= 999) {
        text.append(char('0' + value / 100));
        text.append(char('0' + value / 10 % 10));
        text.append(char('0' + value % 10));
        return;
    }
    // Values outside 0..999 keep all their digits, padded on the left to three characters; 1234
    // stays "1234".
    QByteArray digits = QByteArray::number(value);
    while (digits.size() < 3)
        digits.prepend('0');
    text.append(digits);
}

void AppendMarker(QByteArray& text, char letter) {
    text.append("*p", 2);
    text.append(letter);
}

// --- Commands.

QByteArray MarkDone(int mask, int number) {
    return WithTwoNumbers('A', mask, number);
}
QByteArray MoveToEnd(int mask, int number) {
    return WithTwoNumbers('B', mask, number);
}
// The layout is "*pC", mask, number, 'N', a length byte and the note.
QByteArray SetNote(int mask, int number, const QString& note) {
    QByteArray text = WithTwoNumbers('C', mask, number);
    text.append('N');
    AppendShortText(text, note);
    return text;
}
QByteArray MoveToQueue(int mask, int number, int targetMask) {
    QByteArray text = WithTwoNumbers('C', mask, number);
    text.append('Q');
    AppendNumber3(text, targetMask);
    return text;
}
QByteArray SetReason(int mask, int number, quint8 reason) {
    QByteArray text = WithTwoNumbers('C', mask, number);
    text.append('R');
    AppendByte(text, reason);
    return text;
}
QByteArray CallNext(int mask) {
    return WithNumber('D', mask);
}
QByteArray DeleteCandidate(int mask, int number) {
    return WithTwoNumbers('E', mask, number);
}
QByteArray SendQueueStates() {
    return Marker('F');
}
QByteArray OpenDoor(int mask) {
    return WithNumber('L', mask);
}
// A '1' or '0' byte, which CommandLength measures with FieldByte.
QByteArray SetOpened(bool open) {
    QByteArray text = Marker('M');
    text.append(open ? '1' : '0');
    return text;
}
QByteArray ManualEntry(int position) {
    return WithNumber('N', position);
}
QByteArray NotCome(int mask) {
    return WithNumber('O', mask);
}
// The state byte is 'O' for open and 'C' for closed.
QByteArray SetQueueOpen(int mask, bool open) {
    QByteArray text = WithNumber('Q', mask);
    text.append(open ? 'O' : 'C');
    return text;
}
QByteArray RequestQueue(int mask) {
    return WithNumber('R', mask);
}
QByteArray MoveForward(int mask, int number) {
    return WithTwoNumbers('W', mask, number);
}
QByteArray RequestAll() {
    return Marker('X');
}

qsizetype CommandLength(const char* data, qsizetype size, bool endMayCome) {
    TLayout m(data, size, endMayCome);
    if (!m.Marker())
        return m.Length();
    // Marker succeeded, so at least three bytes exist and data[2] is the letter.
    switch (data[2]) {
    case 'F':
    case 'X':
        break;
    case 'M':
        m.FieldByte();
        break;
    case 'D':
    case 'L':
    case 'N':
    case 'O':
    case 'R':
        m.Digits();
        break;
    case 'Q':
        m.Digits().FieldByte();
        break;
    case 'W':
        // "*pW" alone is the keep-alive; with digits it moves a candidate forward.
        if (!m.DigitFollows())
            break;
        [[fallthrough]];
    case 'A':
    case 'B':
    case 'E':
        // Two three-digit fields follow; for example, "*pA001042" is 9 bytes.
        m.Digits().Digits();
        break;
    case 'C':
        // The sub-letter is read as a raw byte. When it is Missing, the walk is already Short, and
        // Length decides between waiting and -1.
        switch (m.Digits().Digits().Next()) {
        case 'N':
            m.Text();
            break;
        case 'Q':
            m.Digits();
            break;
        case 'R':
            // The reason is one byte of any value.
            m.Bytes(1);
            break;
        case TLayout::Missing:
            break;
        default:
            m.Fail();
        }
        break;
    default:
        m.Fail();
    }
    return m.Length();
}

std::optional<TCommand> ReadCommand(const char* data, qsizetype size) {
    // The measured length must equal size exactly, so a trailing byte or a second command gives
    // none. The fixed offsets below are read only after this check.
    if (CommandLength(data, size) != size)
        return std::nullopt;
    TCommand c;
    c.Letter = data[2];
    switch (c.Letter) {
    case 'F':
    case 'X':
        break;
    case 'M':
        c.Byte = quint8(data[3]);
        break;
    case 'Q':
        c.Mask = Digits3(data + 3);
        c.Byte = quint8(data[6]);
        break;
    case 'C':
        c.Mask = Digits3(data + 3);
        c.Number = Digits3(data + 6);
        // The letter is at 2, the mask at 3..5, the number at 6..8 and the sub-letter at 9; its
        // field starts at 10.
        c.SubLetter = data[9];
        if (c.SubLetter == 'N')
            c.Note = Cp1250::Decode(data + 11, quint8(data[10]));
        else if (c.SubLetter == 'Q')
            c.Target = Digits3(data + 10);
        else
            c.Byte = quint8(data[10]);
        break;
    case 'W':
        if (size == 3) // the keep-alive names no queue (mask 0)
            break;
        [[fallthrough]];
    case 'A':
    case 'B':
    case 'E':
        // A, B, E and a W with digits read the number and then fall through to the mask. D, L, N,
        // O and R read only the mask, since they come straight to the default case.
        c.Number = Digits3(data + 6);
        [[fallthrough]];
    default:
        c.Mask = Digits3(data + 3);
        break;
    }
    return c;
}

std::optional<TCommand> ReadCommand(const QByteArray& message) {
    return ReadCommand(message.constData(), message.size());
}

QList<QByteArray> CutCommands(const QByteArray& text, int* malformed) {
    // Cuts using the command layouts and counts skipped runs in MalformedCommands.
    return Cut(text, malformed, Counters().MalformedCommands, CommandLength);
}

// --- State messages.

QByteArray FullListMarker() {
    return Marker('X');
}
QByteArray ButtonInfo(int key, quint8 priority, const QString& name) {
    QByteArray text = WithNumber('T', key);
    AppendByte(text, priority);
    AppendShortText(text, name);
    return text;
}
QByteArray QueueName(int mask, const QString& name) {
    QByteArray text = WithNumber('F', mask);
    AppendShortText(text, name);
    return text;
}
QByteArray CandidateListStart(int mask) {
    return WithNumber('C', mask);
}
void AppendCandidate(QByteArray& text, int mask, const char* record) {
    AppendMarker(text, 'R');
    AppendNumber3(text, mask);
    text.append(record, RecordSize);
}
QByteArray CandidateListEnd(int mask) {
    return WithNumber('E', mask);
}
QByteArray QueueAlert(int key, quint8 kind) {
    QByteArray text = WithNumber('Q', key);
    AppendByte(text, kind);
    return text;
}
QByteArray QueueWriteWarning(int key, const QString& warning) {
    QByteArray text = QueueAlert(key, QueueWriteFailed);
    AppendShortText(text, warning);
    return text;
}
QByteArray OpenedState(bool open) {
    QByteArray text = Marker('M');
    text.append(open ? '1' : '0');
    return text;
}
QByteArray PrintBoxState(int key, const QString& name, quint8 printer, quint8 paper) {
    QByteArray text = WithNumber('P', key);
    AppendShortText(text, name);
    AppendByte(text, printer);
    AppendByte(text, paper);
    return text;
}
QByteArray NoTicketNumbers(int mask, const QList<int>& numbers) {
    // At most 999 numbers are sent so that the count fits in three digits, and each number is
    // clamped to 0..999. A list of 1200 numbers sends a count of 999 and only the first 999
    // numbers.
    const QList<int> sent = numbers.mid(0, 999);
    QByteArray text = WithNumber('U', mask);
    AppendNumber3(text, int(sent.size()));
    for (int number : sent)
        AppendNumber3(text, qBound(0, number, 999));
    return text;
}
QByteArray CameraState(int mode, bool available, const QString& caption, const QByteArray& block) {
    QByteArray text = WithNumber('H', mode);
    text.append(available ? '1' : '0');
    AppendShortText(text, caption);
    // The block is cut or zero-padded to exactly CameraBlockSize bytes, which StateLength expects
    // only for mode 0 with availability '1'.
    if (mode == 0 && available) {
        QByteArray fixed = block.left(CameraBlockSize);
        fixed.resize(CameraBlockSize, '\0');
        text.append(fixed);
    }
    return text;
}
QByteArray NoCamera() {
    return WithNumber('H', 2);
}
QByteArray ServerQuits() {
    return Marker('S');
}
QByteArray KeepAlive() {
    return Marker('W');
}
QByteArray ShowWindows() {
    return Marker('V');
}

void AppendQueueState(QByteArray& text, const TQueueState& s) {
    AppendMarker(text, 'K');
    AppendNumber3(text, s.Mask);
    // 3 marker bytes, 3 mask digits, 9 int32s (36 bytes) and 2 single bytes make the 44 bytes of
    // QueueStateSize.
    for (qint32 v : {s.ServedCount, s.AverageWait, s.AverageServe, s.ActiveCount, s.Remaining,
                     s.CalledNumber, s.NextNumber, s.LockState, s.DoorState})
        AppendInt32(text, v);
    AppendByte(text, s.Open);
    AppendByte(text, s.Rooms);
}

QByteArray CallWaitState(const TCallWait& wait) {
    QByteArray text = WithNumber('J', wait.Mask);
    // Clamping keeps each field three digits long, so the message is always 3 + 4 * 3 = 15 bytes,
    // CallWaitSize.
    AppendNumber3(text, qBound(0, wait.Kind, 999));
    AppendNumber3(text, qBound(0, wait.Seconds, 999));
    AppendNumber3(text, qBound(0, wait.Other, 999));
    return text;
}

TCallWait ReadCallWait(const char* data) {
    TCallWait w;
    w.Mask = Digits3(data + 3);
    w.Kind = Digits3(data + 6);
    w.Seconds = Digits3(data + 9);
    w.Other = Digits3(data + 12);
    return w;
}

TQueueState ReadQueueState(const char* data) {
    TQueueState s;
    s.Mask = Digits3(data + 3);
    // The int32 fields start at offset 6 and lie 4 bytes apart, up to offset 38; the two single
    // bytes follow at 42 and 43.
    auto at = [data](int offset) { return qFromLittleEndian<qint32>(data + offset); };
    s.ServedCount = at(6);
    s.AverageWait = at(10);
    s.AverageServe = at(14);
    s.ActiveCount = at(18);
    s.Remaining = at(22);
    s.CalledNumber = at(26);
    s.NextNumber = at(30);
    s.LockState = at(34);
    s.DoorState = at(38);
    s.Open = quint8(data[42]);
    s.Rooms = quint8(data[43]);
    return s;
}

qsizetype StateLength(const char* data, qsizetype size, bool endMayCome) {
    TLayout m(data, size, endMayCome);
    if (!m.Marker())
        return m.Length();
    switch (data[2]) {
    case 'X':
    case 'S':
    case 'W':
    case 'V':
        break;
    case 'M':
        m.FieldByte();
        break;
    case 'C':
    case 'E':
        m.Digits();
        break;
    case 'Q':
        m.Digits().FieldByte();
        // A text follows only when the kind is QueueWriteFailed. Whole guarantees that byte 6 was
        // measured before it is read.
        if (m.Whole() && quint8(data[6]) == QueueWriteFailed)
            m.Text();
        break;
    case 'K':
        // After the marker and mask, 44 - 6 = 38 bytes remain.
        m.Digits().Bytes(QueueStateSize - 6);
        break;
    case 'J':
        m.Digits().Digits().Digits().Digits();
        break;
    case 'R':
        m.Digits().Bytes(RecordSize);
        break;
    case 'T':
        m.Digits().Bytes(1).Text();
        break;
    case 'F':
        m.Digits().Text();
        break;
    case 'P':
        m.Digits().Text().Bytes(2);
        break;
    case 'U':
        // Digits3 reads the count only once the count's three digits have been measured. For
        // example, "*pU005002001002" is a mask of 5 with two numbers, 15 bytes in all.
        if (m.Digits().Digits().Whole())
            for (int i = Digits3(data + 6); i > 0; --i)
                m.Digits();
        break;
    case 'H': {
        // The mode 002 (no camera) stands alone; the others carry availability and caption,
        // and an available IP camera (000) its block.
        if (!m.Digits().Whole())
            break;
        // The mode is read only after its digits are known to be whole.
        const int mode = Digits3(data + 3);
        if (mode == 2)
            break;
        // The availability byte must be a digit. A Missing byte leaves the state for Length to
        // judge, and only a '1' brings in the block of mode 0.
        const int available = m.Next();
        if (available != TLayout::Missing && !IsDigit(char(available)))
            m.Fail();
        m.Text();
        if (mode == 0 && available == '1')
            m.Bytes(CameraBlockSize);
        break;
    }
    default:
        m.Fail();
    }
    return m.Length();
}

QList<TStateMessage> ReadStateMessages(const QByteArray& text, int* malformed) {
    QList<TStateMessage> messages;
    const QList<QByteArray> pieces = Cut(text, malformed, Counters().MalformedStates, StateLength);
    messages.reserve(pieces.size());
    for (const QByteArray& piece : pieces) {
        const char* d = piece.constData();
        TStateMessage m;
        m.Letter = d[2];
        // Messages shorter than six bytes, such as "*pX" or "*pM1", keep Id 0.
        if (piece.size() >= 6)
            m.Id = Digits3(d + 3);
        switch (m.Letter) {
        case 'M':
            m.Value = d[3] == '1' ? 1 : 0;
            break;
        case 'Q':
            m.Value = quint8(d[6]);
            if (m.Value == QueueWriteFailed)
                m.Text = Cp1250::Decode(d + 8, quint8(d[7]));
            break;
        case 'K':
        case 'J':
            m.Body = piece;
            break;
        case 'R':
            m.Body = piece.mid(6);
            break;
        case 'U':
            // The count at 6..8 is not reread; numbers are taken from offset 9 for as long as
            // three bytes remain.
            for (qsizetype at = 9; at + 3 <= piece.size(); at += 3)
                m.Numbers.append(Digits3(d + at));
            break;
        case 'T':
            m.Value = quint8(d[6]);
            m.Text = Cp1250::Decode(d + 8, quint8(d[7]));
            break;
        case 'F':
            m.Text = Cp1250::Decode(d + 7, quint8(d[6]));
            break;
        case 'P': {
            const int n = quint8(d[6]);
            m.Text = Cp1250::Decode(d + 7, n);
            // For "P", the name occupies bytes 7 to 7 + n - 1, and the printer and paper bytes
            // follow it.
            m.Value = quint8(d[7 + n]);
            m.Value2 = quint8(d[8 + n]);
            break;
        }
        case 'H':
            // Mode 2 carries nothing after its digits. For the other modes, Body is whatever
            // follows the caption: the 306-byte block, or empty.
            if (m.Id != 2) {
                const int n = quint8(d[7]);
                m.Value = d[6] == '1' ? 1 : 0;
                m.Text = Cp1250::Decode(d + 8, n);
                m.Body = piece.mid(8 + n);
            }
            break;
        default:
            break;
        }
        messages.append(std::move(m));
    }
    return messages;
}

// Only messages whose Id equals the mask are looked at, so the lists of other queues may be
// interleaved. Each "C" restarts the records, and the first "E" after a "C" returns the list with
// Present set. Without a closing "E", the records are cleared and Present stays false.
TCandidateList FindCandidateList(const QList<TStateMessage>& messages, int mask) {
    TCandidateList list;
    bool inside = false;
    for (const TStateMessage& m : messages) {
        if (m.Id != mask)
            continue;
        if (m.Letter == 'C') {
            inside = true;
            list.Records.clear();
        } else if (inside && m.Letter == 'R') {
            list.Records.append(m.Body);
        } else if (inside && m.Letter == 'E') {
            list.Present = true;
            return list;
        }
    }
    list.Records.clear();
    return list;
}

TCounters& Counters() {
    // A function-local static, created on first use and shared by the whole process; its atomic
    // fields let several threads count.
    static TCounters counters;
    return counters;
}

} // namespace StationMessage
