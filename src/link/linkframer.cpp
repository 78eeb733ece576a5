/*
 * Splits a TCP byte stream into whole station messages. Feed appends each read to Buffer and cuts
 * off every message Length reports whole. It hands a run that can never be a message to Skip,
 * which resumes at the next marker, and keeps the unfinished rest. SinceWhole bounds how much may
 * pile up without a whole message. HasAmbiguousTail and Flush let the caller accept a rest whose
 * end only a pause can settle.
 */
#include "link/linkframer.h"

#include "engine/stationmessage.h"

qsizetype TLinkFramer::Length(Direction direction, const char* data, qsizetype size, bool atEnd) {
    return direction == Commands ? StationMessage::CommandLength(data, size, !atEnd)
                                 : StationMessage::StateLength(data, size, !atEnd);
}

qsizetype TLinkFramer::Skip(qsizetype at) {
    const char* data = Buffer.constData();
    const qsizetype size = Buffer.size();
    // A run that starts at a marker is a new one; otherwise it may go on from the last read.
    const bool atMarker = at + 1 < size && data[at] == '*' && data[at + 1] == 'p';
    // A run the previous Feed already counted, and which goes on into this read without a new
    // marker, is not counted twice.
    if (atMarker || !InRun) {
        ++RefusedRuns;
        auto& counters = StationMessage::Counters();
        ++(Dir == Commands ? counters.MalformedCommands : counters.MalformedStates);
    }
    const qsizetype next = StationMessage::NextMarker(data, size, at + 1);
    // Reaching the buffer end means the run may go on in the next read, so the next Feed starts
    // inside it.
    InRun = next == size;
    // A '*' at the very end may begin the next marker.
    if (InRun && next - 1 > at && data[next - 1] == '*')
        return next - 1;
    return next;
}

TLinkFramer::Result TLinkFramer::Feed(const QByteArray& bytes, QList<QByteArray>& out) {
    Buffer += bytes;
    SinceWhole += bytes.size();
    qsizetype pos = 0;
    while (pos < Buffer.size()) {
        const qsizetype n = Length(Dir, Buffer.constData() + pos, Buffer.size() - pos, false);
        if (n == 0)
            break;
        if (n < 0) {
            pos = Skip(pos);
            continue;
        }
        out.append(Buffer.mid(pos, n));
        pos += n;
        InRun = false;
        SinceWhole = Buffer.size() - pos;
    }
    Buffer.remove(0, pos);
    if (SinceWhole > MaxPending) {
        Buffer.clear();
        SinceWhole = 0;
        InRun = false;
        return Overflow;
    }
    return Ok;
}

bool TLinkFramer::HasAmbiguousTail() const {
    if (Buffer.isEmpty())
        return false;
    // The rest needs more bytes if more may come, yet is whole exactly as it stands if none do.
    return Length(Dir, Buffer.constData(), Buffer.size(), false) == 0 &&
           Length(Dir, Buffer.constData(), Buffer.size(), true) == Buffer.size();
}

void TLinkFramer::Flush(QList<QByteArray>& out) {
    if (HasAmbiguousTail()) {
        out.append(Buffer);
        Buffer.clear();
        InRun = false;
        SinceWhole = 0;
    }
}
