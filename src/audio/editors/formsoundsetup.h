#pragma once

#include "audio/multizvuk.h"

#include <QDialog>

#include <functional>

#include <memory>

class QAudioSource;
class QFile;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class IUserPrompt;
class TWavPlayer;

// "Nastavení zvuku": the file Files[Selected] of the record is chosen, listened to in its
// sequence, or recorded (mono, 16 bits, 44100 Hz, behind a 44-byte header written first).
class TFormSoundSetup : public QDialog {
    Q_OBJECT
public:
    // The prompt (none: every question declined) asks before a file is overwritten and tells
    // why nothing is recorded.
    explicit TFormSoundSetup(const TMultiZvuk& record, QWidget* parent = nullptr,
                             IUserPrompt* prompt = nullptr);
    ~TFormSoundSetup() override;

    TMultiZvuk Record;
    QLineEdit* Edit1;
    QSlider* VolumeControl;
    QLabel* LVolume;
    QPushButton* Hledej;
    QPushButton* Prehraj;
    QPushButton* Nahraj;
    QPushButton* Stop;
    QPushButton* OK;
    QPushButton* Zrus;

    // The file being edited.
    QString& SelectedFile() { return Record.Wavs.Files[size_t(Record.Wavs.Selected)]; }
    // Where to record (the save dialog's answer; tests set it). Empty: the dialog asks. An
    // existing file is overwritten only after the user agreed.
    QString RecordingFile;
    bool IsPlaying() const { return Player != nullptr; }
    bool IsRecording() const { return Source != nullptr; }

    // Opens the dialog below the button that asked for it, titled with what is set up, through
    // `run` when given (tests answer it there) or modally; true when the user confirmed.
    bool RunBelow(QWidget* button, const QString& what,
                  const std::function<void(TFormSoundSetup&)>& run);

    void HledejClick();
    void PrehrajClick();
    void NahrajClick();
    void StopClick();
    // What the user is told when there is nothing to record from.
    static QString NoInputText();

private:
    IUserPrompt* Answerer;
    void PlayNext();
    void PlayingEnded();
    void ShowIdle();

    TWavPlayer* Player = nullptr;
    std::unique_ptr<QAudioSource> Source;
    std::unique_ptr<QFile> Recording;
};
