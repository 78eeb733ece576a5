#pragma once

// The bus master's receiver fed the way its port feeds it: each read brings at most what the
// receiver wants, and a read that finds nothing comes back after the port's 5 ms time-out.
#include "bus/vantrelpacket.h"

#include <QList>

#include <algorithm>
#include <cstring>

class TFakeBusPort {
public:
    explicit TFakeBusPort(int characterMicros = 174) : m_characterMicros(characterMicros) {}

    // Bytes that came in by `nowMs`, taken in as many reads as the receiver needs.
    void Arrive(QByteArrayView bytes, qint64 nowMs) {
        for (;;) {
            const int n = int(std::min<qsizetype>(receiver.Wanted(), bytes.size()));
            if (n > 0) // an empty view may hold no pointer at all
                std::memcpy(receiver.Space(), bytes.data(), size_t(n));
            bytes = bytes.sliced(n);
            Take(n, nowMs);
            if (bytes.isEmpty() && receiver.Wanted() > 0)
                return;
        }
    }
    // Reads that find nothing, one every 5 ms from `fromMs` to `toMs`.
    void Silence(qint64 fromMs, qint64 toMs) {
        for (qint64 t = fromMs; t <= toMs; t += 5)
            Arrive({}, t);
    }

    lobrana::devices::TVantrelReceiver receiver;
    QList<lobrana::devices::TVantrelPacket> frames;
    int crcFailures = 0;
    int cutShort = 0;

private:
    void Take(int count, qint64 nowMs) {
        auto result = receiver.Take(count, nowMs, m_characterMicros);
        crcFailures += result.crcFailed;
        cutShort += result.cutShort;
        if (result.frame)
            frames.append(*result.frame);
    }

    int m_characterMicros;
};
