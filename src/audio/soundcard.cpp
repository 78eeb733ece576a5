/*
 * Lists the computer's output devices and keeps the sound-card frame's setting in the store. A
 * card's DeviceNumber is its index in the list at the moment List runs, and Load matches the
 * stored number against it. DeviceId lets the player find the device again later. LeftLevel and
 * RightLevel turn the channel choice into a level per channel.
 */
#include "audio/soundcard.h"

#include "store/registry.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace SoundCards {

QList<TSoundCard> List() {
    QList<TSoundCard> cards;
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    for (int i = 0; i < devices.size(); ++i) {
        const QAudioDevice& d = devices[i];
        const int channels = d.maximumChannelCount();
        const quint8 capability = channels >= 2 ? 2 : channels == 1 ? 1 : 0;
        cards.append({i, capability, d.id(), d.description()});
    }
    return cards;
}

void ReportMissing(const QList<TSoundCard>& cards) {
    // The flag is static for the whole process, so an empty list is logged once however often it
    // is reported.
    static bool reported = false;
    if (cards.isEmpty() && !reported) {
        reported = true;
        qWarning("Lobrana: no sound card; announcements stay silent");
    }
}

} // namespace SoundCards

int TSoundCardSetting::LeftLevel() const {
    // Only a card with capability 2 can silence one side. With Channel RightChannel the left level
    // is 0 and the right is Volume. Any other card plays both sides at Volume.
    return Card && Card->VolumeCapability == 2 && Channel == RightChannel ? 0 : Volume;
}

int TSoundCardSetting::RightLevel() const {
    return Card && Card->VolumeCapability == 2 && Channel == LeftChannel ? 0 : Volume;
}

void TSoundCardSetting::Reset(const QList<TSoundCard>& cards) {
    Card = cards.isEmpty() ? std::nullopt : std::optional<TSoundCard>(cards.first());
    Channel = BothChannels;
    Volume = 45000;
}

bool OpenSubkey(TRegistry& parent, const QString& name, TRegistry& sub) {
    return parent.HasCurrentKey() && sub.OpenKey(parent.CurrentPath() + u'\\' + name, true);
}

void TSoundCardSetting::Load(TRegistry& parent, const QList<TSoundCard>& cards) {
    TRegistry key(parent.Store());
    if (!Card || !OpenSubkey(parent, u"SoundCard"_s, key))
        return;
    // Without a stored number, the card chosen by Reset stays.
    if (key.ValueExists(u"SoundCard"_s)) {
        const int number = key.ReadInteger(u"SoundCard"_s);
        for (const TSoundCard& c : cards)
            if (c.DeviceNumber == number)
                Card = c;
    }
    Channel = std::clamp(key.ReadInteger(u"Channels"_s, Channel), 0, 2);
    Volume = std::clamp(key.ReadInteger(u"VolumeControl"_s, Volume), 0, 65000);
}

void TSoundCardSetting::Save(TRegistry& parent) const {
    TRegistry key(parent.Store());
    if (!Card || !OpenSubkey(parent, u"SoundCard"_s, key))
        return;
    key.WriteInteger(u"SoundCard"_s, Card->DeviceNumber);
    key.WriteInteger(u"Channels"_s, Channel);
    key.WriteInteger(u"VolumeControl"_s, Volume);
}
