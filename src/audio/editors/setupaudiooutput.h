#pragma once

#include "engine/editors/setupframe.h"

#include <vector>

#include "audio/queuealert.h"

class QComboBox;
class QLabel;
class QPushButton;
class TAudioOutputNode;
class TFormSoundSetup;
class TFrameQueueAlert;
class TFrameSoundCard;

// The page of an audio output: its sound card and its alert rows. Loading shows the node's
// settings as the store holds them; saving writes them and makes the node load again, so the
// next alert plays with them.
class TSetupAudioOutput : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupAudioOutput(QWidget* parent = nullptr);
    void LoadValues(TRegistry& key) override;
    void SaveValues(TRegistry& key) override;

    TFrameSoundCard* SoundCard;
    std::vector<TFrameQueueAlert*> Rows;
    TFrameQueueAlert* Row(const QString& name) const;
    // The digits as the page shows them (a queue's page edits them).
    TDigitFiles Digits;

protected:
    TAudioOutputNode* Output() const;
    void BuildRows(const TAudioOutputNode& output);
    QWidget* RowArea;
};

class TSetupAudioOutputQueue : public TSetupAudioOutput {
    Q_OBJECT
public:
    explicit TSetupAudioOutputQueue(QWidget* parent = nullptr);

    QLabel* Numbers;
    QComboBox* Number;
    QPushButton* Sound;
    // "Zvuk" of the digit row: the digit between its neighbours in the sound setup dialog.
    void SoundClick();
    std::function<void(TFormSoundSetup&)> RunDialog;
};

class TSetupAudioOutputPrintBox : public TSetupAudioOutput {
    Q_OBJECT
public:
    explicit TSetupAudioOutputPrintBox(QWidget* parent = nullptr) : TSetupAudioOutput(parent) {}
};

// Registers the pages with the setup window.
void RegisterAudioPages();
