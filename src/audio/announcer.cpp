/*
 * Keeps all announcements in one list in arrival order; on each sound card only the first entry
 * for that card plays. QueueAnnouncement appends a copy and calls Start for its card, which does
 * nothing while that card's first entry plays. Otherwise Start logs the file names, makes a player
 * and plays the first file. Each Notify plays the next file; when none is left, the player drains,
 * or stops after a failure. Its Finished signal removes the entry and starts the card's next one.
 */
#include "audio/announcer.h"

#include "audio/wavplayer.h"

#include <QFileInfo>

#include <algorithm>

TAnnouncer::TAnnouncer(QObject* parent) : QObject(parent) {}

TAnnouncer::~TAnnouncer() {
    for (TEntry& e : Records)
        delete e.Player;
}

void TAnnouncer::QueueAnnouncement(const TMultiZvuk& record) {
    if (!record.SoundCard)
        return;
    TEntry& e = Records.emplace_back();
    e.Record = record;
    e.Record.Playing = false;
    Start(record.SoundCard->DeviceNumber);
}

void TAnnouncer::Start(int device) {
    // The first match is the oldest entry for the card, so each card plays in arrival order.
    auto it = std::find_if(Records.begin(), Records.end(), [device](const TEntry& e) {
        return e.Record.SoundCard->DeviceNumber == device;
    });
    if (it == Records.end() || it->Record.Playing)
        return;
    TEntry& e = *it;
    e.Record.Playing = true;
    // One log line per announcement, so that a headless server shows what it says.
    QStringList names;
    for (int i = 0; i < e.Record.Wavs.Count; ++i)
        names << QFileInfo(e.Record.Wavs.Files[size_t(i)]).fileName();
    qInfo("Lobrana: announcement on sound card %d: %s", device, qUtf8Printable(names.join(u", ")));
    e.Record.Wavs.Position = -1;
    e.Player = new TWavPlayer(this);
    TWavPlayer* player = e.Player;
    connect(player, &TWavPlayer::Notify, this, [this, player] {
        // The entry is found again by its player, so a Notify that arrives after the entry was
        // erased does nothing.
        auto playing = std::find_if(Records.begin(), Records.end(), [player](const TEntry& entry) {
            return entry.Player == player;
        });
        if (playing != Records.end())
            PlayNext(*playing);
    });
    connect(player, &TWavPlayer::Finished, this, [this, player](bool ok) { Ended(player, ok); });
    PlayNext(e);
}

void TAnnouncer::PlayNext(TEntry& e) {
    TWavPlayer& player = *e.Player;
    if (PlayNextWav(e.Record, player)) {
        emit FileStarted(e.Record.SoundCard->DeviceNumber,
                         e.Record.Wavs.Files[size_t(e.Record.Wavs.Position)]);
        return;
    }
    // The sequence is over (or its card failed): the end comes once it has been heard.
    if (player.Failed())
        player.Stop();
    else
        player.Drain();
}

void TAnnouncer::Ended(TWavPlayer* player, bool ok) {
    auto it = std::find_if(Records.begin(), Records.end(),
                           [player](const TEntry& e) { return e.Player == player; });
    if (it == Records.end())
        return;
    const int device = it->Record.SoundCard->DeviceNumber;
    Records.erase(it);
    // deleteLater, because Ended runs from inside the player's own signal.
    player->deleteLater();
    emit AnnouncementEnded(device, ok);
    // Starts the next waiting announcement for the same card, if there is one.
    Start(device);
}
