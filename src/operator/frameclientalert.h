#pragma once

#include "audio/multizvuk.h"

#include <QWidget>

#include <functional>

class IClientHost;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class TFormSoundSetup;
class TFrameSoundCard;
class TRegistry;

// A warning for the operator at the desk: whether it is shown in a status window, whether and
// with which file and how loud it sounds on the operator window's sound card. Its settings lie in
// the subkey named as the row ("AlertPaperLow") under the key its window gives.
class TFrameClientAlert : public QWidget {
    Q_OBJECT
public:
    TFrameClientAlert(const QString& name, const QString& label, QWidget* parent = nullptr);

    // The sound-card frame it plays through.
    void SetSoundCard(TFrameSoundCard* soundCard) { SoundCard = soundCard; }
    void Load(TRegistry& parent);
    void Save(TRegistry& parent) const;
    // The one file on the sound card with its levels and the row's volume.
    TMultiZvuk FillRecord() const;
    // Sounds the warning when "Přehrát" is checked and enabled.
    void PlayWarning() const;
    bool Shown() const;
    QString DefaultWav() const;

    // "Zvuk": the sound setup dialog for the file; it runs modal unless a test takes it over.
    void SoundClick();
    std::function<void(TFormSoundSetup&)> RunDialog;
    // The window whose announcer sounds the warning and whose prompt the dialog asks through
    // (none: nothing sounds, every question is declined).
    const IClientHost* Host = nullptr;

    QString Wav; // absolute
    QLabel* AlertType;
    QCheckBox* ShowAlert;
    QCheckBox* PlayAlert;
    QPushButton* Sound;
    QSlider* VolumeControl;

private:
    void UpdateShown();
    TFrameSoundCard* SoundCard = nullptr;
};
