/*
 * Reads PCM WAV files into memory, writes the header of one, and converts samples to the player's
 * stereo 16-bit stream. Parse walks the RIFF chunks from byte 12, takes the format from "fmt " and
 * stops at the first "data" chunk after it. It returns a reason for each file it turns down.
 */
#include "audio/wavfile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxFileBytes = 64 * 1024 * 1024;

quint16 U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

std::optional<TWavSound> Fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

namespace WavFile {

std::optional<TWavSound> Read(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, u"cannot be opened"_s);
    if (file.size() > MaxFileBytes)
        return Fail(error, u"is larger than 64 MiB"_s);
    return Parse(file.readAll(), error);
}

std::optional<TWavSound> Parse(const QByteArray& bytes, QString* error) {
    const char* p = bytes.constData();
    const qsizetype size = bytes.size();
    if (size < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return Fail(error, u"is not a RIFF WAVE file"_s);
    TWavSound sound;
    bool haveFormat = false;
    qsizetype at = 12;
    // Each chunk needs its 8-byte id and length inside the buffer. A chunk that claims more than
    // the rest of the file moves past the end and only stops the walk.
    while (at + 8 <= size) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 declared = U32(p + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = size - body;
        if (id == "fmt ") {
            // The 16 bytes read below must be present both by declaration and in the buffer.
            if (declared < 16 || available < 16)
                return Fail(error, u"has a short format chunk"_s);
            quint16 tag = U16(p + body);
            // WAVE_FORMAT_EXTENSIBLE carries the real tag at the start of its sub-format.
            if (tag == 0xFFFE && declared >= 40 && available >= 40)
                tag = U16(p + body + 24);
            sound.Channels = U16(p + body + 2);
            sound.SampleRate = int(U32(p + body + 4));
            sound.Bits = U16(p + body + 14);
            if (tag != 1)
                return Fail(error, u"is not linear PCM (format %1)"_s.arg(tag));
            if (sound.Channels < 1 || sound.Channels > 2)
                return Fail(error, u"has %1 channels"_s.arg(sound.Channels));
            if (sound.Bits != 8 && sound.Bits != 16)
                return Fail(error, u"has %1 bits per sample"_s.arg(sound.Bits));
            if (sound.SampleRate < 4000 || sound.SampleRate > 192000)
                return Fail(error, u"has %1 samples per second"_s.arg(sound.SampleRate));
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return Fail(error, u"has its data before its format"_s);
            // 0 and 0xFFFFFFFF come from recorders that never finished the header.
            qsizetype length = declared == 0 || declared == 0xFFFFFFFFu ? available : declared;
            // Only a finite length that exceeds the bytes present marks the sound truncated. The
            // placeholder lengths simply take the rest of the file.
            if (length > available) {
                sound.Truncated = declared != 0xFFFFFFFFu;
                length = available;
            }
            // Drops a trailing partial frame: 1003 bytes of 16-bit stereo (4 per frame) keep 1000.
            length -= length % sound.FrameBytes();
            sound.Data = bytes.mid(body, length);
            return sound;
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(declared) + (declared & 1);
    }
    return Fail(error, haveFormat ? u"has no data chunk"_s : u"has no format chunk"_s);
}

QByteArray Header(int channels, int sampleRate, int bits, quint32 dataBytes) {
    QByteArray h(44, '\0');
    char* p = h.data();
    // Bytes per frame: 16-bit stereo gives 4, so 44100 Hz gives a byte rate of 176400.
    const int block = channels * bits / 8;
    memcpy(p, "RIFF", 4);
    // The RIFF length counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(sampleRate * block), p + 28);
    qToLittleEndian<quint16>(quint16(block), p + 32);
    qToLittleEndian<quint16>(quint16(bits), p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

QByteArray ToStereo16(const TWavSound& sound, int outputRate, double leftGain, double rightGain) {
    const qint64 frames = sound.Frames();
    if (frames == 0 || outputRate <= 0)
        return {};
    const auto* data = reinterpret_cast<const uchar*>(sound.Data.constData());
    const int step = sound.FrameBytes();
    // One channel's sample of a frame as a value of -32768..32767.
    auto sample = [&](qint64 frame, int channel) -> double {
        // Sample bytes follow one another within a frame, so channel 1 of a 16-bit frame starts 2
        // bytes in.
        const uchar* s = data + frame * step + channel * (sound.Bits / 8);
        if (sound.Bits == 8)
            return (int(*s) - 128) * 256.0;
        return qFromLittleEndian<qint16>(s);
    };
    // A mono sound reads channel 0 for both sides.
    const int right = sound.Channels == 2 ? 1 : 0;
    // For 22050 frames at 22050 Hz and an output of 44100 this gives 44100 frames. Each output
    // frame steps half an input frame, so i = 1 blends frames 0 and 1 equally.
    const qint64 outFrames = frames * outputRate / sound.SampleRate;
    QByteArray out(outFrames * 4, Qt::Uninitialized);
    auto* o = reinterpret_cast<qint16*>(out.data());
    const double ratio = double(sound.SampleRate) / outputRate;
    for (qint64 i = 0; i < outFrames; ++i) {
        const double at = i * ratio;
        // Both neighbours are held to the last frame, so the final output frames repeat it instead
        // of reading past the data.
        const qint64 a = std::min<qint64>(qint64(at), frames - 1);
        const qint64 b = std::min<qint64>(a + 1, frames - 1);
        const double t = at - a;
        const double l = sample(a, 0) * (1 - t) + sample(b, 0) * t;
        const double r = sample(a, right) * (1 - t) + sample(b, right) * t;
        // Gains above 1 could push a value out of range, and clamping keeps it a valid 16-bit
        // sample.
        o[2 * i] = qint16(std::clamp(std::lround(l * leftGain), -32768L, 32767L));
        o[2 * i + 1] = qint16(std::clamp(std::lround(r * rightGain), -32768L, 32767L));
    }
    return out;
}

} // namespace WavFile
