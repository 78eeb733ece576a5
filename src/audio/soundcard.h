#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "store/registry.h"

// One output device of the computer: its number in the system's list and how its volume can be
// set (0 not at all, 1 one control, 2 left and right apart).
struct TSoundCard {
    int DeviceNumber = -1;
    quint8 VolumeCapability = 0;
    QByteArray DeviceId; // the device's id in the system, to find it again
    QString Name;
};

namespace SoundCards {

// The output devices in the system's order; two channels give separate left and right volume.
QList<TSoundCard> List();
// Tells once in the log when the computer has no output device at all.
void ReportMissing(const QList<TSoundCard>& cards);

} // namespace SoundCards

// Opens (creating) the subkey of the key that is open in parent; false when it cannot be used.
bool OpenSubkey(TRegistry& parent, const QString& name, TRegistry& sub);

// The settings of the sound-card frame: the chosen card, the channels and the level, stored in
// the subkey "SoundCard" of an audio output's key.
class TSoundCardSetting {
public:
    enum Channels { BothChannels, RightChannel, LeftChannel };

    std::optional<TSoundCard> Card; // none when the computer has no sound card
    int Channel = BothChannels;
    int Volume = 45000;

    int LeftLevel() const;
    int RightLevel() const;
    // Takes the first of the cards (none for an empty list), both channels, 45000.
    void Reset(const QList<TSoundCard>& cards);
    // Reads "SoundCard", "Channels" and "VolumeControl" of the subkey "SoundCard" of the open
    // key; a stored device number that matches no card keeps the current card. Nothing happens
    // without a card.
    void Load(TRegistry& key, const QList<TSoundCard>& cards);
    // Writes them; nothing is written without a card.
    void Save(TRegistry& key) const;
};
