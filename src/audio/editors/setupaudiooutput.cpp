/*
 * The page edits a TAudioOutputNode. LoadValues loads the node and copies its card setting, rows
 * and digits into the widgets, and SaveValues copies them back, saves the node and loads it again.
 * Rows are built once, on the first load, one per alert in the node's order, and are paired with
 * Alerts by index afterwards. The node's alert list must therefore keep its length and order. The
 * queue variant adds a digit row that edits Digits through the sound setup dialog.
 */
#include "audio/editors/setupaudiooutput.h"

#include "audio/audiooutputnodes.h"
#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framequeuealert.h"
#include "audio/editors/framesoundcard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupAudioOutput::TSetupAudioOutput(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    SoundCard = new TFrameSoundCard(this);
    layout->addWidget(SoundCard);
    RowArea = new QWidget(this);
    new QVBoxLayout(RowArea);
    layout->addWidget(RowArea);
    layout->addStretch(1);
}

TAudioOutputNode* TSetupAudioOutput::Output() const {
    // A node that is not an audio output gives nullptr, and then loading and saving do nothing.
    return dynamic_cast<TAudioOutputNode*>(Node);
}

TFrameQueueAlert* TSetupAudioOutput::Row(const QString& name) const {
    for (TFrameQueueAlert* r : Rows)
        if (r->objectName() == name)
            return r;
    return nullptr;
}

void TSetupAudioOutput::BuildRows(const TAudioOutputNode& output) {
    for (const TQueueAlert& a : output.Alerts) {
        auto* row = new TFrameQueueAlert(a, SoundCard, RowArea);
        row->Prompt = &Prompt();
        if (a.HasNumber)
            row->DigitFiles = [this] { return Digits; };
        RowArea->layout()->addWidget(row);
        Rows.push_back(row);
    }
}

void TSetupAudioOutput::LoadValues(TRegistry& key) {
    TAudioOutputNode* output = Output();
    if (!output)
        return;
    output->Load(key);
    // Rows are built only on the first load.
    if (Rows.empty())
        BuildRows(*output);
    SoundCard->Show(output->SoundCard);
    for (size_t i = 0; i < Rows.size(); ++i)
        Rows[i]->Show(output->Alerts[i]);
    Digits = output->Digits;
}

void TSetupAudioOutput::SaveValues(TRegistry& key) {
    TAudioOutputNode* output = Output();
    if (!output)
        return;
    output->SoundCard = SoundCard->Setting();
    for (size_t i = 0; i < Rows.size(); ++i)
        output->Alerts[i] = Rows[i]->Alert();
    output->Digits = Digits;
    output->Save(key);
    // Loading after saving brings the node to what the key now holds, for example digit paths made
    // absolute again.
    output->Load(key);
}

TSetupAudioOutputQueue::TSetupAudioOutputQueue(QWidget* parent) : TSetupAudioOutput(parent) {
    auto* row = new QHBoxLayout;
    Numbers = new QLabel(u"Číslice"_s, this);
    Numbers->setObjectName(u"Numbers"_s);
    Numbers->setStyleSheet(u"color: red; font-weight: bold"_s);
    Number = new QComboBox(this);
    Number->setObjectName(u"Number"_s);
    for (int d = 0; d < 10; ++d)
        Number->addItem(QString::number(d));
    Number->setCurrentIndex(0);
    Sound = new QPushButton(u"Zvuk"_s, this);
    Sound->setObjectName(u"Sound"_s);
    row->addWidget(Numbers);
    row->addWidget(Number);
    row->addWidget(Sound);
    row->addStretch(1);
    // The layout holds the sound card, the row area and the stretch, so index 2 puts the digit row
    // between the alert rows and the stretch.
    static_cast<QVBoxLayout*>(layout())->insertLayout(2, row);
    connect(Sound, &QPushButton::clicked, this, &TSetupAudioOutputQueue::SoundClick);
}

void TSetupAudioOutputQueue::SoundClick() {
    const int d = Number->currentIndex();
    const TSoundCardSetting card = SoundCard->Setting();
    TMultiZvuk record;
    // The sequence is the previous, the chosen and the next digit, with wraparound: d=0 gives 9,
    // 0, 1, and d=9 gives 8, 9, 0; Selected 1 edits the middle one.
    for (int i = 0; i < 3; ++i)
        record.Wavs.Files[size_t(i)] = Digits[size_t((d + 9 + i) % 10)];
    record.Wavs.Count = 3;
    record.Wavs.Selected = 1;
    record.SoundCard = card.Card;
    record.LeftLevel = card.LeftLevel();
    record.RightLevel = card.RightLevel();
    record.Volume = 65000;
    // The dialog gets no prompt, so it declines every question, including whether to overwrite an
    // existing file.
    TFormSoundSetup dialog(record, this);
    dialog.VolumeControl->hide();
    dialog.LVolume->hide();
    dialog.VolumeControl->setValue(65000);
    if (dialog.RunBelow(Sound, u"Číslice %1"_s.arg(d), RunDialog))
        Digits[size_t(d)] = dialog.SelectedFile();
}

void RegisterAudioPages() {
    // These names match the EditorClass values set by the node constructors.
    TEditorClasses::Register(u"TSetupAudioOutputQueue"_s,
                             [](QWidget* parent) { return new TSetupAudioOutputQueue(parent); });
    TEditorClasses::Register(u"TSetupAudioOutputPrintBox"_s,
                             [](QWidget* parent) { return new TSetupAudioOutputPrintBox(parent); });
}
