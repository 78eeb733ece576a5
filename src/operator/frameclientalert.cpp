/*
 * A settings row for one operator warning: a label, "Zobrazit" and "Přehrát" boxes, a "Zvuk"
 * button and a volume slider. Load and Save keep these under the subkey named by the row's
 * objectName. FillRecord packs the file, the sound card's levels and the volume into a TMultiZvuk.
 * PlayWarning queues that record on the host's announcer, and SoundClick hands it to the setup
 * dialog.
 */
#include "operator/frameclientalert.h"

#include "audio/announcer.h"
#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framesoundcard.h"
#include "engine/helpers.h"
#include "operator/formclient.h"
#include "store/registry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

using namespace Qt::StringLiterals;

TFrameClientAlert::TFrameClientAlert(const QString& name, const QString& label, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AlertType = new QLabel(label, this);
    AlertType->setStyleSheet(u"color: red; font-weight: bold"_s);
    // Every row's label takes the room of the longest, so the rows' boxes line up.
    QFont bold = AlertType->font();
    bold.setBold(true);
    AlertType->setFixedWidth(QFontMetrics(bold).horizontalAdvance(u"Nový do prázdné lobrany"_s) +
                             12);
    ShowAlert = new QCheckBox(u"Zobrazit"_s, this);
    PlayAlert = new QCheckBox(u"Přehrát"_s, this);
    Sound = new QPushButton(u"Zvuk"_s, this);
    VolumeControl = new QSlider(Qt::Horizontal, this);
    // The volume runs from 0 to 65000 in steps of 5000, starting at 45000; Load clamps stored
    // values to the same range.
    VolumeControl->setRange(0, 65000);
    VolumeControl->setPageStep(5000);
    VolumeControl->setTickInterval(5000);
    VolumeControl->setTickPosition(QSlider::TicksBelow);
    VolumeControl->setValue(45000);
    // A narrow row: the setup page shares the room of a queue page.
    VolumeControl->setFixedWidth(80);
    row->setSpacing(4);
    ShowAlert->setChecked(true);
    PlayAlert->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(AlertType), static_cast<QWidget*>(ShowAlert),
                       static_cast<QWidget*>(PlayAlert), static_cast<QWidget*>(Sound),
                       static_cast<QWidget*>(VolumeControl)})
        row->addWidget(w);
    // The default file comes from the label: "Zvuky/" + label + ".WAV", made absolute from the
    // program's place.
    Wav = AbsoluteFromProgram(DefaultWav());
    // clicked fires only on user clicks, not on setChecked, so Load has to call UpdateShown
    // itself.
    connect(PlayAlert, &QCheckBox::clicked, this, &TFrameClientAlert::UpdateShown);
    connect(Sound, &QPushButton::clicked, this, &TFrameClientAlert::SoundClick);
}

QString TFrameClientAlert::DefaultWav() const {
    return u"Zvuky/"_s + AlertType->text() + u".WAV"_s;
}

void TFrameClientAlert::UpdateShown() {
    const bool play = PlayAlert->isChecked();
    Sound->setVisible(play);
    VolumeControl->setVisible(play);
}

void TFrameClientAlert::Load(TRegistry& parent) {
    TRegistry key(parent.Store());
    // If the subkey cannot be opened, the row keeps its current values.
    if (!OpenSubkey(parent, objectName(), key))
        return;
    Wav = AbsoluteFromProgram(key.ReadString(u"Wav"_s, DefaultWav()));
    ShowAlert->setChecked(key.ReadBool(u"ShowAlert"_s, true));
    PlayAlert->setChecked(key.ReadBool(u"PlayAlert"_s, true));
    // A stored 70000 becomes 65000 and a stored -5 becomes 0.
    VolumeControl->setValue(std::clamp(key.ReadInteger(u"VolumeControl"_s, 45000), 0, 65000));
    UpdateShown();
}

void TFrameClientAlert::Save(TRegistry& parent) const {
    TRegistry key(parent.Store());
    if (!OpenSubkey(parent, objectName(), key))
        return;
    // The file is stored relative to the program and read back as absolute.
    key.WriteString(u"Wav"_s, RelativeToProgram(Wav));
    key.WriteBool(u"ShowAlert"_s, ShowAlert->isChecked());
    key.WriteBool(u"PlayAlert"_s, PlayAlert->isChecked());
    key.WriteInteger(u"VolumeControl"_s, VolumeControl->value());
}

TMultiZvuk TFrameClientAlert::FillRecord() const {
    TMultiZvuk z;
    // Only the first file slot is used. Without a sound-card frame, the card and levels keep
    // TMultiZvuk's defaults.
    z.Wavs.Files[0] = Wav;
    z.Wavs.Count = 1;
    z.Wavs.Selected = 0;
    if (SoundCard) {
        z.SoundCard = SoundCard->SelectedCard();
        z.LeftLevel = SoundCard->LeftLevel();
        z.RightLevel = SoundCard->RightLevel();
    }
    z.Volume = VolumeControl->value();
    return z;
}

void TFrameClientAlert::PlayWarning() const {
    // Sounds only when the box is both checked and enabled and a host gives an announcer.
    if (PlayAlert->isChecked() && PlayAlert->isEnabled())
        if (TAnnouncer* announcer = Host ? Host->Announcer() : nullptr)
            announcer->QueueAnnouncement(FillRecord());
}

bool TFrameClientAlert::Shown() const {
    return ShowAlert->isChecked();
}

void TFrameClientAlert::SoundClick() {
    // With no host the dialog gets a null prompt. When RunBelow returns false the row keeps its
    // volume and file; otherwise both are taken from the dialog.
    TFormSoundSetup dialog(FillRecord(), this, Host ? Host->Prompt() : nullptr);
    if (!dialog.RunBelow(Sound, AlertType->text(), RunDialog))
        return;
    VolumeControl->setValue(dialog.VolumeControl->value());
    Wav = AbsoluteFromProgram(dialog.SelectedFile());
}
