#pragma once

#include "audio/multizvuk.h"

#include <QObject>
#include <QPointer>

#include <list>

class TWavPlayer;

// The announcements waiting or playing: one at a time per sound card, in the order they came;
// different cards play at once. An announcement whose card fails ends, and the next one for
// that card starts.
class TAnnouncer : public QObject {
    Q_OBJECT
public:
    explicit TAnnouncer(QObject* parent = nullptr);
    ~TAnnouncer() override;

    // A copy of the record joins the list and starts when its card is free; a record without a
    // card is ignored.
    void QueueAnnouncement(const TMultiZvuk& record);
    // Announcements waiting or playing.
    int Count() const { return int(Records.size()); }

signals:
    // A file of an announcement was handed to the card (device number, file).
    void FileStarted(int device, const QString& file);
    // An announcement ended; ok is false when its card failed.
    void AnnouncementEnded(int device, bool ok);

private:
    struct TEntry {
        TMultiZvuk Record;
        TWavPlayer* Player = nullptr;
    };
    void Start(int device);
    void PlayNext(TEntry& entry);
    void Ended(TWavPlayer* player, bool ok);

    std::list<TEntry> Records;
};
