// The TCP framer's fuzz entry: one stream, read in one piece and in random chunk sizes, in the
// direction the first byte names. However the bytes arrive, the same whole messages come out,
// each one well-formed, and the same runs are refused.

#include "fuzzentry.h"

#include "engine/stationmessage.h"
#include "link/linkframer.h"

#include <cstdlib>

using namespace StationMessage;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

struct TFramed {
    QList<QByteArray> Messages;
    int Refused = 0;
    qsizetype Pending = 0;
    bool Overflow = false;
};

// Chunk sizes from a small generator seeded by the input, 1 to 64 bytes.
TFramed Frame(TLinkFramer::Direction direction, const QByteArray& stream, quint32 seed) {
    TLinkFramer framer(direction);
    TFramed framed;
    qsizetype at = 0;
    while (at < stream.size()) {
        qsizetype n = stream.size();
        if (seed) {
            seed = seed * 1103515245u + 12345u;
            n = 1 + qsizetype((seed >> 16) % 64);
        }
        framed.Overflow |= framer.Feed(stream.mid(at, n), framed.Messages) == TLinkFramer::Overflow;
        at += n;
    }
    framer.Flush(framed.Messages);
    framed.Refused = framer.Refused();
    framed.Pending = framer.Pending();
    return framed;
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const auto direction = (data[0] & 1) ? TLinkFramer::States : TLinkFramer::Commands;
    const quint32 seed = quint32(data[1]) | quint32(data[2]) << 8 | quint32(data[3]) << 16 |
                         quint32(data[4]) << 24 | 1u;
    const QByteArray stream(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5));

    const TFramed whole = Frame(direction, stream, 0);
    const TFramed chunked = Frame(direction, stream, seed);
    Check(whole.Messages == chunked.Messages);
    Check(whole.Refused == chunked.Refused);
    Check(whole.Pending == chunked.Pending);
    Check(whole.Overflow == chunked.Overflow);
    Check(stream.size() > TLinkFramer::MaxPending || !whole.Overflow);

    qsizetype total = whole.Pending;
    for (const QByteArray& m : whole.Messages) {
        total += m.size();
        Check(TLinkFramer::Length(direction, m.constData(), m.size(), true) == m.size());
        if (direction == TLinkFramer::Commands) {
            Check(ReadCommand(m).has_value());
        } else {
            int bad = 0;
            Check(ReadStateMessages(m, &bad).size() == 1 && bad == 0);
        }
    }
    // Nothing is made up: what comes out was in the stream, and only refused runs are gone.
    Check(total <= stream.size());
    Check(total == stream.size() || whole.Refused > 0);
    return 0;
}
