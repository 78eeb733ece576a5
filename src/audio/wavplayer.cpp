/*
 * Streams the files of an announcement into one audio sink through a timer-driven feed and ends
 * the stream exactly once. Play converts a file and appends it to Pending. Feed hands Pending to
 * the sink as far as its buffer allows and emits Notify when a file has gone over whole, so the
 * listener can queue the next. Drain appends silence. Finish ends the stream, and it is reached
 * when the sink turns idle, and also through errors, Stop and the watchdog.
 */
#include "audio/wavplayer.h"

#include "audio/wavfile.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int BytesPerFrame = 4; // stereo, 16 bits
constexpr int BufferMs = 60;     // what the card holds ahead: the delay of a start
constexpr int FeedMs = 10;
// A card may take a while before it takes anything: a sink waking from suspend, or a null sink
// on which nothing has played yet, which renders its first two seconds before it follows the
// stream. Only a card that takes no sound for this long has stopped.
constexpr int StallMs = 5000;

// The level and the alert's volume, both out of 65000, combine as a product. Levels of 45000 and
// 45000 give 31153 and a gain of about 0.475. A card with no volume control plays at full gain.
double Gain(int level, int volume, int capability) {
    if (capability == 0)
        return 1.0;
    return double(qint64(level) * volume / 65000) / 65535.0;
}

// Matching is by the system id, not the list index, so a card is still found after the list
// changes order. An unmatched id gives a null device.
QAudioDevice FindDevice(const TSoundCard& card) {
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    for (const QAudioDevice& d : devices)
        if (d.id() == card.DeviceId)
            return d;
    return {};
}

} // namespace

double TMultiZvuk::LeftGain() const {
    return SoundCard ? Gain(LeftLevel, Volume, SoundCard->VolumeCapability) : 0.0;
}

double TMultiZvuk::RightGain() const {
    return SoundCard ? Gain(RightLevel, Volume, SoundCard->VolumeCapability) : 0.0;
}

TWavPlayer::TWavPlayer(QObject* parent) : QObject(parent) {
    FeedTimer.setInterval(FeedMs);
    connect(&FeedTimer, &QTimer::timeout, this, &TWavPlayer::Feed);
    Watchdog.setSingleShot(true);
    Watchdog.setInterval(StallMs);
    connect(&Watchdog, &QTimer::timeout, this, [this] {
        qWarning("Lobrana: the sound card took no sound for %d s; the announcement ends",
                 StallMs / 1000);
        Finish(false);
    });
}

TWavPlayer::~TWavPlayer() {
    // Disconnected first so that the StoppedState change caused by stop never reaches Finish
    // during destruction.
    if (Sink) {
        Sink->disconnect(this);
        Sink->stop();
    }
}

bool TWavPlayer::Open(const TSoundCard& card) {
    const QAudioDevice device = FindDevice(card);
    if (device.isNull()) {
        qWarning("Lobrana: sound card %d is gone", card.DeviceNumber);
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(OutputRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    Sink = std::make_unique<QAudioSink>(device, format);
    Sink->setBufferSize(OutputRate * BytesPerFrame * BufferMs / 1000);
    connect(Sink.get(), &QAudioSink::stateChanged, this, &TWavPlayer::SinkStateChanged);
    // The clock for FirstWriteMs and the watchdog start before the sink, so a card that never
    // takes sound still ends the stream.
    Clock.start();
    Watchdog.start();
    Output = Sink->start();
    if (!Output || Sink->error() != QAudio::NoError) {
        qWarning("Lobrana: sound card %d cannot be opened", card.DeviceNumber);
        return false;
    }
    return true;
}

bool TWavPlayer::Play(const QString& fileName, const TSoundCard& card, double leftGain,
                      double rightGain) {
    if (Done || HasFailed)
        return false;
    QString why;
    const std::optional<TWavSound> sound = WavFile::Read(fileName, &why);
    if (!sound) {
        qWarning("Lobrana: sound %s skipped: it %s", qUtf8Printable(fileName), qUtf8Printable(why));
        return false;
    }
    if (sound->Truncated)
        qWarning("Lobrana: sound %s ends early; what it holds is played", qUtf8Printable(fileName));
    // Only the first file opens the card. A failed open marks the player failed, which makes
    // PlayNextWav stop trying further files.
    if (!Sink && !Open(card)) {
        HasFailed = true;
        return false;
    }
    Pending += WavFile::ToStereo16(*sound, OutputRate, leftGain, rightGain);
    FileOpen = true;
    FeedTimer.start();
    Feed();
    return true;
}

void TWavPlayer::Drain() {
    Draining = true;
    if (Done)
        return;
    if (!Sink) {
        Finish(!HasFailed); // nothing was ever played
        return;
    }
    // Silence behind the last file pushes its tail through the card's buffer.
    Pending += QByteArray(Sink->bufferSize(), '\0');
    FeedTimer.start();
    Feed();
}

void TWavPlayer::Stop() {
    Finish(false);
}

void TWavPlayer::Feed() {
    if (Done || !Output)
        return;
    while (!Pending.isEmpty()) {
        // Only whole frames are written, so left and right samples never drift apart across
        // writes.
        qsizetype n = std::min<qsizetype>(Sink->bytesFree(), Pending.size());
        n -= n % BytesPerFrame;
        if (n <= 0)
            break;
        const qint64 written = Output->write(Pending.constData(), n);
        if (written < 0) {
            Finish(false);
            return;
        }
        // A write of zero means the sink is full for now, and the timer calls Feed again in 10 ms.
        if (written == 0)
            break;
        if (FirstWrite < 0)
            FirstWrite = Clock.elapsed();
        Pending.remove(0, written);
        // The card takes sound: it plays, however late it started.
        Watchdog.start();
    }
    if (!Pending.isEmpty())
        return;
    if (FileOpen) {
        FileOpen = false;
        // Queued: the listener plays the next file outside this call.
        QMetaObject::invokeMethod(this, &TWavPlayer::Notify, Qt::QueuedConnection);
    } else if (Draining) {
        FeedTimer.stop();
        // If the sink is still playing its buffer, SinkStateChanged finishes once it turns idle.
        if (Sink->state() == QAudio::IdleState)
            Finish(true);
    }
}

void TWavPlayer::SinkStateChanged() {
    if (Done)
        return;
    // An underrun is not treated as a failure. It happens whenever the feed falls behind, as while
    // the listener queues the next file.
    if (Sink->error() != QAudio::NoError && Sink->error() != QAudio::UnderrunError) {
        qWarning("Lobrana: the sound card failed (error %d); the announcement ends",
                 int(Sink->error()));
        Finish(false);
    } else if (Sink->state() == QAudio::IdleState && Draining && !FileOpen && Pending.isEmpty()) {
        Finish(true);
    } else if (Sink->state() == QAudio::StoppedState) {
        Finish(false);
    }
}

void TWavPlayer::Finish(bool ok) {
    if (Done)
        return;
    // Done makes Finish run once, and every later feed, state change or timer returns at its
    // guard.
    Done = true;
    HasFailed = HasFailed || !ok;
    FeedTimer.stop();
    Watchdog.stop();
    if (Sink) {
        Sink->disconnect(this);
        Sink->stop();
    }
    // Queued: the listener may free the player.
    QMetaObject::invokeMethod(
        this, [this, ok] { emit Finished(ok); }, Qt::QueuedConnection);
}

bool PlayNextWav(TMultiZvuk& record, TWavPlayer& player) {
    if (!record.SoundCard)
        return false;
    TWavList& w = record.Wavs;
    const int count = std::min(w.Count, TWavList::Capacity);
    // Position starts at -1, so the first call plays file 0, and each call resumes after the file
    // it last played.
    while (++w.Position < count) {
        const QString& file = w.Files[size_t(w.Position)];
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        if (player.Play(file, *record.SoundCard, record.LeftGain(), record.RightGain()))
            return true;
        if (player.Failed())
            break;
    }
    // After a card failure Position is moved to the end, so later calls do not retry the remaining
    // files.
    w.Position = std::max(w.Position, count);
    return false;
}
