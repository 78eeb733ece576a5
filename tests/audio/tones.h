#pragma once

// Small WAV files made by the tests.

#include "audio/wavfile.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

// A sine tone of the given length; for stereo files the right channel carries the same tone.
inline bool WriteTone(const QString& fileName, int ms, double hz = 440, int channels = 1,
                      int rate = 22050, int bits = 16) {
    const int frames = rate * ms / 1000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                data.append(char(quint8(128 + std::lround(v * 127))));
            } else {
                char s[2];
                qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), s);
                data.append(s, 2);
            }
        }
    }
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) &&
           f.write(WavFile::Header(channels, rate, bits, quint32(data.size())) + data) > 0;
}
