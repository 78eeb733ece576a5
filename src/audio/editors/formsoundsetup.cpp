/*
 * The dialog edits a copy of a sequence (Record): one selected file and its volume. Playing runs
 * the whole sequence through a TWavPlayer, which asks for each next file through Notify. Recording
 * streams mono 16-bit samples from the default input into a file that is opened with a zero-length
 * header, and the header is patched when recording stops. Playing and recording exclude each
 * other: each click handler returns while either one is active, and the single Stop button ends
 * both. Callers read SelectedFile and VolumeControl after RunBelow returns true.
 */
#include "audio/editors/formsoundsetup.h"

#include "audio/wavfile.h"
#include "audio/wavplayer.h"
#include "engine/editors/uihelpers.h"
#include "engine/helpers.h"
#include "engine/userprompt.h"

#include <QAudioSource>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QSlider>

using namespace Qt::StringLiterals;

namespace {
// The same rate goes into the WAV header and into the capture format, so the two must stay equal.
constexpr int RecordRate = 44100;
const QString Filter = u"Soubory zvuku WAV (*.WAV *.wav)"_s;
} // namespace

TFormSoundSetup::TFormSoundSetup(const TMultiZvuk& record, QWidget* parent, IUserPrompt* prompt)
    : QDialog(parent), Record(record), Answerer(prompt) {
    setWindowTitle(u"Nastavení zvuku"_s);
    auto* grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    LVolume = new QLabel(u"Hlasitost:"_s, this);
    VolumeControl = new QSlider(Qt::Horizontal, this);
    VolumeControl->setObjectName(u"VolumeControl"_s);
    VolumeControl->setRange(0, 65000);
    VolumeControl->setPageStep(5000);
    VolumeControl->setTickInterval(5000);
    VolumeControl->setTickPosition(QSlider::TicksBelow);
    // Without a card the slider starts at 45000 instead of the record's volume.
    VolumeControl->setValue(record.SoundCard ? record.Volume : 45000);
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, a focused button does not become the default one, so Enter in the
        // edit presses no button.
        b->setAutoDefault(false);
        return b;
    };
    Hledej = button(u"Hledej"_s, "Hledej");
    Prehraj = button(u"Přehraj"_s, "Prehraj");
    Nahraj = button(u"Nahraj"_s, "Nahraj");
    Stop = button(u"Stop"_s, "Stop");
    OK = button(u"OK"_s, "OK");
    Zrus = button(u"Zruš"_s, "Zrus");
    Stop->hide();
    grid->addWidget(Edit1, 0, 0, 1, 3);
    grid->addWidget(Hledej, 0, 3);
    grid->addWidget(LVolume, 1, 0);
    grid->addWidget(VolumeControl, 1, 1, 1, 3);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {Prehraj, Nahraj, Stop})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(OK);
    row->addWidget(Zrus);
    grid->addLayout(row, 2, 0, 1, 4);
    resize(357, 144);

    Edit1->setText(SelectedFile());
    // A typed path reaches Record as soon as editing ends, so playing uses it even before OK.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { SelectedFile() = Edit1->text(); });
    connect(Hledej, &QPushButton::clicked, this, &TFormSoundSetup::HledejClick);
    connect(Prehraj, &QPushButton::clicked, this, &TFormSoundSetup::PrehrajClick);
    connect(Nahraj, &QPushButton::clicked, this, &TFormSoundSetup::NahrajClick);
    connect(Stop, &QPushButton::clicked, this, &TFormSoundSetup::StopClick);
    // OK copies both the edit and the slider into Record before accepting, so callers read the
    // final values.
    connect(OK, &QPushButton::clicked, this, [this] {
        SelectedFile() = Edit1->text();
        Record.Volume = VolumeControl->value();
        accept();
    });
    connect(Zrus, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSoundSetup::~TFormSoundSetup() {
    // Stopping here patches the header of an unfinished recording; the player is a child of the
    // dialog and goes with it.
    if (IsRecording())
        StopClick();
}

bool TFormSoundSetup::RunBelow(QWidget* button, const QString& what,
                               const std::function<void(TFormSoundSetup&)>& run) {
    setWindowTitle(windowTitle() + u" \""_s + what + u"\""_s);
    // The dialog's top-left corner is placed at the button's bottom-left corner and then kept on
    // the desktop; QDialog's result starts as Rejected, so a run that never accepts returns false.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    adjustSize();
    KeepTopOnDesktop(this, below.y());
    KeepLeftOnDesktop(this, below.x());
    if (run)
        run(*this);
    else
        exec();
    return result() == QDialog::Accepted;
}

void TFormSoundSetup::HledejClick() {
    const QString file =
        QFileDialog::getOpenFileName(this, {}, AbsoluteFromProgram(u"Zvuky"_s), Filter);
    // A cancelled file dialog gives an empty name and leaves the file unchanged.
    if (file.isEmpty())
        return;
    Edit1->setText(file);
    SelectedFile() = file;
}

void TFormSoundSetup::PrehrajClick() {
    if (IsPlaying() || IsRecording())
        return;
    // The whole sequence plays, not only the selected file, using the current edit text and slider
    // volume.
    SelectedFile() = Edit1->text();
    Record.Volume = VolumeControl->value();
    Record.Wavs.Position = -1;
    Player = new TWavPlayer(this);
    connect(Player, &TWavPlayer::Notify, this, &TFormSoundSetup::PlayNext);
    connect(Player, &TWavPlayer::Finished, this, &TFormSoundSetup::PlayingEnded);
    Prehraj->hide();
    Stop->show();
    PlayNext();
}

void TFormSoundSetup::PlayNext() {
    // Playback continues while PlayNextWav returns true; once it returns false, the player is
    // asked to drain.
    if (!Player || PlayNextWav(Record, *Player))
        return;
    Player->Drain();
}

void TFormSoundSetup::PlayingEnded() {
    // This runs from the player's own Finished signal, so the player is deleted later rather than
    // inside its emit; setting Position to Count marks the sequence as done.
    Player->deleteLater();
    Player = nullptr;
    Record.Wavs.Position = Record.Wavs.Count;
    ShowIdle();
}

void TFormSoundSetup::ShowIdle() {
    Stop->hide();
    // Nahraj is shown again because starting a recording hid it.
    Prehraj->show();
    Nahraj->show();
}

void TFormSoundSetup::NahrajClick() {
    if (IsPlaying() || IsRecording())
        return;
    // Without an input there is nothing to record: say so before any file is chosen or touched.
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull()) {
        qWarning("Lobrana: no sound input to record from");
        TSilentPrompt::Or(Answerer).Inform(NoInputText());
        return;
    }
    // A preset RecordingFile skips the save dialog.
    QString file = RecordingFile;
    if (file.isEmpty()) {
        // The question about an existing file is ours, asked once below.
        file = QFileDialog::getSaveFileName(this, {}, AbsoluteFromProgram(u"Zvuky"_s), Filter,
                                            nullptr, QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return;
        // A name without a suffix gets ".WAV"; for example, "hlas" becomes "hlas.WAV".
        if (QFileInfo(file).suffix().isEmpty())
            file += u".WAV"_s;
    }
    if (QFileInfo::exists(file) &&
        !TSilentPrompt::Or(Answerer).ConfirmWarning(u"Soubor "_s + file +
                                                    u" již existuje. Chcete ho přepsat?"_s))
        return;
    auto out = std::make_unique<QFile>(file);
    // A header with data length 0 is written and flushed first, so the file is already a valid
    // empty WAV if anything later fails; the write must return all 44 bytes.
    if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out->write(WavFile::Header(1, RecordRate, 16, 0)) != 44 || !out->flush()) {
        qWarning("Lobrana: cannot record into %s", qUtf8Printable(file));
        TSilentPrompt::Or(Answerer).Inform(u"Do souboru "_s + file + u" nelze nahrávat."_s);
        return;
    }
    Edit1->setText(file);
    SelectedFile() = file;
    QAudioFormat format;
    format.setSampleRate(RecordRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The source writes into the file through a raw pointer, so Recording must outlive Source;
    // every path resets Source first.
    Recording = std::move(out);
    Source = std::make_unique<QAudioSource>(input, format);
    Source->start(Recording.get());
    if (Source->error() != QAudio::NoError) {
        qWarning("Lobrana: the sound input cannot record (error %d)", int(Source->error()));
        // What was written is a valid empty recording.
        Source.reset();
        Recording.reset();
        TSilentPrompt::Or(Answerer).Inform(NoInputText());
        return;
    }
    Nahraj->hide();
    Stop->show();
}

QString TFormSoundSetup::NoInputText() {
    return u"Nahrávat nelze: počítač nemá zvukový vstup (mikrofon)."_s;
}

void TFormSoundSetup::StopClick() {
    Record.Wavs.Position = Record.Wavs.Count;
    if (IsRecording()) {
        Source->stop();
        Source.reset();
        // The header gets the length of what was recorded.
        const qint64 data = Recording->size() - 44;
        Recording->seek(0);
        Recording->write(WavFile::Header(1, RecordRate, 16, quint32(std::max<qint64>(0, data))));
        Recording.reset();
        ShowIdle();
    } else if (IsPlaying()) {
        Player->Stop();
    }
}
