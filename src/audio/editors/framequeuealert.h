#pragma once

#include "audio/queuealert.h"

#include <QWidget>

#include <functional>

class IUserPrompt;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class TFrameSoundCard;

// One alert row of an audio output's page: beep, play, the number, the files and the volume.
class TFrameQueueAlert : public QWidget {
    Q_OBJECT
public:
    TFrameQueueAlert(const TQueueAlert& alert, TFrameSoundCard* soundCard,
                     QWidget* parent = nullptr);

    // The row's settings as shown.
    TQueueAlert Alert() const;
    void Show(const TQueueAlert& alert);
    // The digit files of the page, for rows that announce numbers.
    std::function<TDigitFiles()> DigitFiles;
    // Opens the sound setup dialog for the before (false) or after file; the dialog runs modal
    // unless a test takes it over.
    void SoundClick(bool after);
    std::function<void(class TFormSoundSetup&)> RunDialog;
    // The program's prompt for the dialog (none: every question declined).
    IUserPrompt* Prompt = nullptr;

    QLabel* AlertType;
    QCheckBox* BeepAlert;
    QCheckBox* PlayAlert;
    QPushButton* Sound;
    QCheckBox* PlayNumber;
    QPushButton* SoundAfter;
    QSlider* VolumeControl;

private:
    void UpdateShown();
    TQueueAlert Model;
    TFrameSoundCard* SoundCard;
};
