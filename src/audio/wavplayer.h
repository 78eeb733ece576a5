#pragma once

#include "audio/multizvuk.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioSink;
class QIODevice;

// Plays the files of one announcement one after the other through one audio stream of a sound
// card, so that the files follow each other without a gap. Notify comes when a file has been
// handed over whole (the next may be queued); after Drain, Finished comes when everything has
// been heard, or at once when the card fails (the server went away, the device vanished). A
// watchdog ends a stream whose card has taken no sound for five seconds, so nobody waits for a
// player forever, while a card that starts late (waking up, or a fresh null sink rendering its
// first block) is waited for. Both signals arrive from the event loop, never inside a call to
// the player.
class TWavPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int OutputRate = 44100;

    explicit TWavPlayer(QObject* parent = nullptr);
    ~TWavPlayer() override;

    // Queues a file with its channel gains on the card (the first file opens the card). False,
    // with a log line, when the file cannot be read or the card cannot be opened.
    bool Play(const QString& fileName, const TSoundCard& card, double leftGain, double rightGain);
    // No more files: Finished follows once the queued sound has been heard.
    void Drain();
    // Ends at once; Finished(false) follows.
    void Stop();
    bool Failed() const { return HasFailed; }
    // Milliseconds from the first Play to the first sound handed to the card; -1 before.
    qint64 FirstWriteMs() const { return FirstWrite; }

signals:
    void Notify();
    // ok: everything was played; false: the card failed or Stop was asked.
    void Finished(bool ok);

private:
    bool Open(const TSoundCard& card);
    void Feed();
    void Finish(bool ok);
    void SinkStateChanged();

    std::unique_ptr<QAudioSink> Sink;
    QIODevice* Output = nullptr;
    QByteArray Pending;    // sound not yet handed to the card
    bool FileOpen = false; // the last file is not yet handed over whole
    bool Draining = false;
    bool Done = false;
    bool HasFailed = false;
    qint64 FirstWrite = -1;
    QElapsedTimer Clock;
    QTimer FeedTimer;
    QTimer Watchdog;
};

// Plays the record's next existing file on the player: Position moves on past missing,
// unnamed and unreadable files. False when no file is left (or the record has no card).
bool PlayNextWav(TMultiZvuk& record, TWavPlayer& player);
