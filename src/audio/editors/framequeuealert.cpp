/*
 * The row widget holds a copy of one alert (Model) and shows its checkboxes and its volume.
 * Alert() merges the widget state back into that copy, so fields without a widget, such as the
 * file names and the enabled flags, pass through unchanged. The sound buttons open the sound setup
 * dialog on a sequence built from the current row, the page's sound card and the digits. When the
 * user confirms, the chosen file and volume go back into the row.
 */
#include "audio/editors/framequeuealert.h"

#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framesoundcard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>

using namespace Qt::StringLiterals;

TFrameQueueAlert::TFrameQueueAlert(const TQueueAlert& alert, TFrameSoundCard* soundCard,
                                   QWidget* parent)
    : QWidget(parent), Model(alert), SoundCard(soundCard) {
    // The page finds a row by this name, which is the alert's name.
    setObjectName(alert.Name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AlertType = new QLabel(alert.Label, this);
    AlertType->setStyleSheet(u"color: red; font-weight: bold"_s);
    BeepAlert = new QCheckBox(u"Pípnout"_s, this);
    PlayAlert = new QCheckBox(u"Přehrát zvuk"_s, this);
    Sound = new QPushButton(u"Zvuk před"_s, this);
    PlayNumber = new QCheckBox(u"Číslo"_s, this);
    PlayNumber->setStyleSheet(u"font-weight: bold"_s);
    SoundAfter = new QPushButton(u"Zvuk po"_s, this);
    VolumeControl = new QSlider(Qt::Horizontal, this);
    VolumeControl->setRange(0, 65000);
    VolumeControl->setPageStep(5000);
    VolumeControl->setTickInterval(5000);
    VolumeControl->setTickPosition(QSlider::TicksBelow);
    for (QWidget* w : {static_cast<QWidget*>(AlertType), static_cast<QWidget*>(BeepAlert),
                       static_cast<QWidget*>(PlayAlert), static_cast<QWidget*>(Sound),
                       static_cast<QWidget*>(PlayNumber), static_cast<QWidget*>(SoundAfter),
                       static_cast<QWidget*>(VolumeControl)})
        row->addWidget(w);
    // These flags are set once here; Show does not change them.
    BeepAlert->setEnabled(alert.BeepEnabled);
    BeepAlert->setVisible(alert.BeepShown);
    PlayNumber->setEnabled(alert.PlayNumberEnabled);
    connect(PlayAlert, &QCheckBox::clicked, this, &TFrameQueueAlert::UpdateShown);
    connect(PlayNumber, &QCheckBox::clicked, this, &TFrameQueueAlert::UpdateShown);
    connect(Sound, &QPushButton::clicked, this, [this] { SoundClick(false); });
    connect(SoundAfter, &QPushButton::clicked, this, [this] { SoundClick(true); });
    Show(alert);
}

void TFrameQueueAlert::Show(const TQueueAlert& alert) {
    Model = alert;
    BeepAlert->setChecked(alert.BeepAlert);
    PlayAlert->setChecked(alert.PlayAlert);
    PlayNumber->setChecked(alert.PlayNumber);
    VolumeControl->setValue(alert.Volume);
    UpdateShown();
}

TQueueAlert TFrameQueueAlert::Alert() const {
    TQueueAlert a = Model;
    a.BeepAlert = BeepAlert->isChecked();
    a.PlayAlert = PlayAlert->isChecked();
    a.PlayNumber = PlayNumber->isChecked();
    a.Volume = VolumeControl->value();
    return a;
}

void TFrameQueueAlert::UpdateShown() {
    const bool play = PlayAlert->isChecked();
    // The after-file only makes sense around a number, so it shows only when the row has a number
    // and the number plays.
    const bool number = Model.HasNumber && PlayNumber->isChecked();
    VolumeControl->setVisible(play);
    Sound->setVisible(play);
    PlayNumber->setVisible(play && Model.HasNumber);
    SoundAfter->setVisible(play && number);
    // Without a number there is only one file, so the button drops "before" from its label.
    Sound->setText(number ? u"Zvuk před"_s : u"Zvuk"_s);
}

void TFrameQueueAlert::SoundClick(bool after) {
    const TQueueAlert current = Alert();
    // A row without a DigitFiles getter uses an empty digit set.
    const TDigitFiles digits = DigitFiles ? DigitFiles() : TDigitFiles{};
    // bounded's upper end is exclusive, so the sample is a two-digit number from 10 to 99.
    const int sample = int(QRandomGenerator::global()->bounded(10, 100));
    TFormSoundSetup dialog(BuildSequence(current, SoundCard->Setting(), digits, sample, after),
                           this, Prompt);
    // A declined dialog leaves the row as it was.
    if (!dialog.RunBelow(after ? SoundAfter : Sound, Model.Label, RunDialog))
        return;
    VolumeControl->setValue(dialog.VolumeControl->value());
    (after ? Model.WavAfter : Model.WavBefore) = dialog.SelectedFile();
}
