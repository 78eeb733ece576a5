// Fuzz entry: the bus master's receiver fed through a fake port. The input is a script of
// reads; each starts with a control byte: bits 0-5 the number of bytes that follow, bit 6 a
// silence after them, bit 7 "seal": a start mark goes before the bytes and their CRC behind
// them, so that frames with a good CRC are easy to reach.

#include "fakebusport.h"
#include "fuzzentry.h"

#include "bus/crc16.h"

#include <cstdlib>

using namespace lobrana::devices;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

QByteArray Seal(QByteArrayView body) {
    QByteArray frame;
    frame.append('*').append(body.data(), body.size()).append(2, '\0');
    Crc16(reinterpret_cast<std::uint8_t*>(frame.data()) + 1, int(body.size()), 1);
    return frame;
}

bool IsWholeFrame(QByteArrayView body) {
    return body.size() >= 4 && std::uint8_t(body[3]) == body.size() - 4;
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    TFakeBusPort port;
    QByteArray line; // everything the port delivered, in order
    qsizetype searchFrom = 0;
    qsizetype checked = 0;
    qint64 now = 0;

    // Frames come out whole, with a good CRC, in the order of the line, never overlapping.
    auto checkFrames = [&] {
        for (; checked < port.frames.size(); ++checked) {
            const QByteArray frame = port.frames[checked].Frame();
            const qsizetype at = line.indexOf(frame, searchFrom);
            Check(at >= 0);
            searchFrom = at + frame.size();
        }
        Check(port.receiver.Held() + port.receiver.Wanted() <= kMaxFrame);
    };
    // A long silence: every partial frame is given up, nothing stays held.
    auto silence = [&] {
        for (int i = 0; i <= kMaxFrame && port.receiver.Held() > 0; ++i) {
            now += 40;
            port.Silence(now, now);
        }
        checkFrames();
        Check(port.receiver.Held() == 0);
    };

    for (qsizetype at = 0; at < input.size();) {
        const auto control = std::uint8_t(input[at++]);
        const QByteArrayView chunk =
            input.sliced(at).first(std::min<qsizetype>(control & 0x3F, input.size() - at));
        at += chunk.size();
        const bool sealed = control & 0x80;
        const QByteArray bytes = sealed ? Seal(chunk) : chunk.toByteArray();
        const bool afterSilence = port.receiver.Held() == 0;
        const qsizetype before = port.frames.size();
        now += 1;
        line.append(bytes);
        port.Arrive(bytes, now);
        checkFrames();
        // A whole frame on a quiet line comes out at once.
        if (sealed && afterSilence && IsWholeFrame(chunk)) {
            Check(port.frames.size() == before + 1);
            Check(port.frames.last().Frame() == bytes);
        }
        if (control & 0x40)
            silence();
    }
    silence();
    return 0;
}
