#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The sound of a WAV file as our reader understands it: linear PCM, 8 or 16 bits per sample,
// one or two channels, 4000 to 192000 samples per second.
struct TWavSound {
    int Channels = 0;
    int SampleRate = 0;
    int Bits = 0;
    QByteArray Data; // the samples as stored, whole frames only
    // True when the data chunk promised more than the file holds.
    bool Truncated = false;

    int FrameBytes() const { return Channels * Bits / 8; }
    qint64 Frames() const { return FrameBytes() ? Data.size() / FrameBytes() : 0; }
    qint64 DurationMs() const { return SampleRate ? Frames() * 1000 / SampleRate : 0; }
};

namespace WavFile {

// Reads a WAV file; nothing (with the reason in *error) for a missing, unreadable or unsupported
// file. A file that ends early gives the samples it holds.
std::optional<TWavSound> Read(const QString& fileName, QString* error = nullptr);
std::optional<TWavSound> Parse(const QByteArray& bytes, QString* error = nullptr);

// The 44-byte header of a PCM file whose data part holds dataBytes bytes.
QByteArray Header(int channels, int sampleRate, int bits, quint32 dataBytes);

// Converts the sound to interleaved stereo 16-bit samples at the output rate (linear
// interpolation), scaling the left and right channel by their gains (0 to 1).
QByteArray ToStereo16(const TWavSound& sound, int outputRate, double leftGain, double rightGain);

} // namespace WavFile
