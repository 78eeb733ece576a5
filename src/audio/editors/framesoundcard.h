#pragma once

#include "audio/soundcard.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;

// The sound-card frame of every audio page: the card, the channels and the level. Lists the
// computer's output devices when made; without any it reads "Chybí zvuková karta!".
class TFrameSoundCard : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSoundCard(QWidget* parent = nullptr);

    // The frame's choice as a setting (no card when the list is empty).
    TSoundCardSetting Setting() const;
    void Show(const TSoundCardSetting& setting);
    std::optional<TSoundCard> SelectedCard() const;
    int LeftLevel() const { return Setting().LeftLevel(); }
    int RightLevel() const { return Setting().RightLevel(); }
    void Load(TRegistry& key);
    void Save(TRegistry& key) const;

    QLabel* LSoundCard;
    QComboBox* SoundCards;
    QComboBox* Channels;
    QLabel* LVolume;
    QSlider* VolumeControl;

private:
    void SoundCardsChange();
    QList<TSoundCard> Cards;
};
