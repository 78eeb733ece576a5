// The audio pages on a private PulseAudio server: a saved page takes effect at once, the digit
// row previews a digit between its neighbours, recording through the dialog leaves a WAV file
// that our reader and sox both read, and an existing file is overwritten only after one
// question.

#include "audio/audiooutputnodes.h"
#include "audio/audiosubsystem.h"
#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framequeuealert.h"
#include "audio/editors/framesoundcard.h"
#include "audio/editors/setupaudiooutput.h"
#include "audio/wavfile.h"
#include "engine/editors/messageboxprompt.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "pulsefixture.h"
#include "support/dialogs.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test function runs between init and cleanup, so every test gets a fresh environment, setup
// tree and page. The PulseAudio fixture is started once in initTestCase and stopped only in
// cleanupTestCase.
class TstAudioEditors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(Pulse.Start(1)); }
    void init();
    void cleanup();
    void savedPageTakesEffect();
    void digitPreview();
    void recordingLeavesWav();
    void overwriteAskedOnce_data();
    void overwriteAskedOnce();
    void cleanupTestCase() { Pulse.Stop(); }

private:
    TPulseFixture Pulse;
    std::unique_ptr<TTestEnv> Env;
    std::unique_ptr<TSetupTree> Tree;
    // Output is borrowed from Tree and is not owned here. It still points into the destroyed tree
    // after cleanup until init assigns it again.
    TAudioOutputQueueNode* Output = nullptr;
    std::unique_ptr<TSetupAudioOutputQueue> Page;
};

// The audio subsystem is set on the tree's ports before RegisterDefaults and Start, so queue 1 is
// built with an audio output. The page is then pointed at that node and filled from the node's own
// registry key, so it starts from the same values the live node holds.
void TstAudioEditors::init() {
    Env = std::make_unique<TTestEnv>();
    Tree = std::make_unique<TSetupTree>();
    Tree->Ports().SetAudio(new TAudioSubsystem(Tree.get()));
    TQueuesNode::RegisterDefaults(*Tree);
    Tree->Start();
    // dynamic_cast yields null when queue 1's output is not the queue kind. QVERIFY then fails in
    // init, and QtTest skips the test function.
    Output = dynamic_cast<TAudioOutputQueueNode*>(Tree->QueuesNode->QueueByNumber(1)->AudioOutput);
    QVERIFY(Output);
    Page = std::make_unique<TSetupAudioOutputQueue>();
    Page->Node = Output;
    TRegistry key;
    QVERIFY(Output->OpenKey(key));
    Page->LoadValues(key);
}

// The objects are destroyed in reverse order of creation. The page refers to Output inside the
// tree, so it goes before the tree.
void TstAudioEditors::cleanup() {
    Page.reset();
    Tree.reset();
    Env.reset();
}

// The page edits only widgets until SaveValues. The test checks that FindAlert on the live node
// shows the saved values straight after saving, with no reload or restart of the tree.
void TstAudioEditors::savedPageTakesEffect() {
    QCOMPARE(Page->Rows.size(), size_t(5));
    QCOMPARE(Page->SoundCard->LSoundCard->text(), u"Používaná zvuková karta:"_s);
    TFrameQueueAlert* inviting = Page->Row(u"AlertInviting"_s);
    QVERIFY(inviting->PlayAlert->isChecked()); // the first-run default
    QVERIFY(inviting->SoundAfter->isVisibleTo(Page.get()));
    // Clearing "Číslo" hides "Zvuk po" and renames "Zvuk před".
    inviting->PlayNumber->click();
    QVERIFY(!inviting->SoundAfter->isVisibleTo(Page.get()));
    QCOMPARE(inviting->Sound->text(), u"Zvuk"_s);
    TFrameQueueAlert* full = Page->Row(u"AlertQueueFull"_s);
    // Two different states: the queue-full row's beep box is shown but disabled, while the
    // invite-soon row's beep box is hidden.
    QVERIFY(!full->BeepAlert->isEnabled());
    QVERIFY(!Page->Row(u"AlertInviteSoon"_s)->BeepAlert->isVisibleTo(Page.get()));
    full->PlayAlert->click();
    // A file chosen through the dialog.
    full->RunDialog = [](TFormSoundSetup& dialog) {
        QCOMPARE(dialog.Record.Wavs.Count, 1);
        dialog.Edit1->setText(u"/tmp/zavreno.wav"_s);
        dialog.OK->click();
    };
    full->SoundClick(false);
    TRegistry key;
    QVERIFY(Output->OpenKey(key));
    // Saving writes the registry and also updates the live node, as the FindAlert checks below
    // show.
    Page->SaveValues(key);
    // The live model has the new settings without a restart.
    QVERIFY(!Output->FindAlert(u"AlertInviting"_s)->PlayNumber);
    QVERIFY(Output->FindAlert(u"AlertQueueFull"_s)->PlayAlert);
    QCOMPARE(Output->FindAlert(u"AlertQueueFull"_s)->WavBefore, u"/tmp/zavreno.wav"_s);
    // With numbers off, the sequence for ticket 105 holds one file, the sound itself, and no digit
    // files.
    QCOMPARE(Output->BuildSequence(*Output->FindAlert(u"AlertInviting"_s), 105, false).Wavs.Count,
             1);
}

// Digit 0 is chosen, and the preview lists its neighbours around it, wrapping at the ends: 9, 0,
// 1, with the chosen digit selected at index 1.
void TstAudioEditors::digitPreview() {
    Page->Number->setCurrentIndex(0);
    QStringList shown;
    // The lambda captures `shown` by reference. It runs inside Sound->click(), so `shown` is
    // filled before the QCOMPARE below.
    Page->RunDialog = [&](TFormSoundSetup& dialog) {
        for (int i = 0; i < dialog.Record.Wavs.Count; ++i)
            shown << QFileInfo(dialog.Record.Wavs.Files[size_t(i)]).fileName();
        QCOMPARE(dialog.Record.Wavs.Selected, 1);
        QVERIFY(dialog.windowTitle().endsWith(u"\"Číslice 0\""_s));
        QVERIFY(!dialog.VolumeControl->isVisibleTo(&dialog));
        // The dialog opens on the page's current file for digit 0.
        QCOMPARE(dialog.Edit1->text(), Page->Digits[0]);
        dialog.Edit1->setText(u"/tmp/nula.wav"_s);
        dialog.OK->click();
    };
    // A copy of all ten names is kept so the loop below can prove that only digit 0 changed.
    const TDigitFiles before = Page->Digits;
    Page->Sound->click();
    QCOMPARE(shown, (QStringList{u"9.WAV"_s, u"0.WAV"_s, u"1.WAV"_s}));
    QCOMPARE(Page->Digits[0], u"/tmp/nula.wav"_s);
    for (int d = 1; d < 10; ++d)
        QCOMPARE(Page->Digits[size_t(d)], before[size_t(d)]);
}

// The dialog records straight into RecordingFile. The recording is stopped after 600 ms, and its
// length is then checked by two independent readers.
void TstAudioEditors::recordingLeavesWav() {
    TMultiZvuk record;
    // One file slot, which the finished recording fills.
    record.Wavs.Count = 1;
    TFormSoundSetup dialog(record);
    dialog.RecordingFile = Env->Path() + u"/nahravka.WAV"_s;
    dialog.NahrajClick();
    QVERIFY(dialog.IsRecording());
    QVERIFY(!dialog.Nahraj->isVisibleTo(&dialog));
    QCOMPARE(QFileInfo(dialog.RecordingFile).size(), 44); // the header comes first
    QTest::qWait(600);
    dialog.StopClick();
    QVERIFY(!dialog.IsRecording());
    // Stopping makes the recorded file the dialog's selected file.
    QCOMPARE(dialog.SelectedFile(), dialog.RecordingFile);
    QString why;
    const auto sound = WavFile::Read(dialog.RecordingFile, &why);
    QVERIFY2(sound, qPrintable(why));
    QCOMPARE(sound->Channels, 1);
    QCOMPARE(sound->SampleRate, 44100);
    QCOMPARE(sound->Bits, 16);
    QVERIFY(!sound->Truncated);
    // More than 200 ms of the 600 ms waited leaves room for a slow start of the stream.
    QVERIFY2(sound->DurationMs() > 200, qPrintable(QString::number(sound->DurationMs())));
    QProcess soxi;
    soxi.start(u"soxi"_s, {u"-D"_s, dialog.RecordingFile});
    QVERIFY(soxi.waitForFinished(5000));
    QCOMPARE(soxi.exitCode(), 0);
    // soxi -D prints the duration in seconds, so for example 0.55 becomes 550 ms. Agreement within
    // 2 ms means the header lengths written at stop match the data.
    const double soxMs = soxi.readAllStandardOutput().trimmed().toDouble() * 1000;
    QVERIFY2(qAbs(soxMs - double(sound->DurationMs())) < 2, qPrintable(QString::number(soxMs)));
}

// Each row runs overwriteAskedOnce once, answering every box with No or Yes.
void TstAudioEditors::overwriteAskedOnce_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Ne keeps the file") << false;
    QTest::newRow("Ano records into it") << true;
}

// The existing file gets known bytes so that a No answer can be checked byte for byte. Only one
// question may appear, whichever dialog asks it.
void TstAudioEditors::overwriteAskedOnce() {
    QFETCH(bool, yes);
    const QString file = Env->Path() + u"/stary.WAV"_s;
    const QByteArray old = "an older recording";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    TMessageBoxPrompt boxes;
    // Every message box is answered and noted, the file dialog's own as well as ours.
    QStringList asked;
    // Nahraj->click() does not return until its modal dialogs close. This timer fires inside their
    // nested event loops, polling every 5 ms for a message box. A box without the wanted button is
    // rejected, so nothing can hang.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->windowTitle() + u": "_s + box->text();
        QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        if (button)
            button->click();
        else
            box->reject();
    });
    answerer.start(5);
    TMultiZvuk record;
    record.Wavs.Count = 1;
    TFormSoundSetup dialog(record, nullptr, &boxes);
    // The save dialog is answered with the existing file.
    OnDialog<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(file);
        static_cast<QDialog*>(d)->accept(); // as the "Save" button does
    });
    dialog.Nahraj->click();
    // The timer stops before the comparison so that no later box is answered or noted.
    answerer.stop();
    QCOMPARE(asked,
             QStringList{u"Pozor: Soubor "_s + file + u" již existuje. Chcete ho přepsat?"_s});
    QCOMPARE(dialog.IsRecording(), yes);
    // No: the file keeps its old bytes, nothing records, and the record button is shown again.
    if (!yes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QVERIFY(dialog.Nahraj->isVisibleTo(&dialog));
        return;
    }
    // Yes: the old content is replaced by the bare 44-byte header, and the file becomes the
    // selection until StopClick.
    QCOMPARE(QFileInfo(file).size(), 44);
    QCOMPARE(dialog.SelectedFile(), file);
    dialog.StopClick();
    QVERIFY(!dialog.IsRecording());
}

QTEST_MAIN(TstAudioEditors)
#include "tst_audioeditors.moc"
