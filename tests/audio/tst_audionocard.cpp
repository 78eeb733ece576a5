// A computer without any sound output: the program runs on, says so once in its log, shows
// "Chybí zvuková karta!" on the audio pages and queues nothing; recording says that there is no
// input and leaves the chosen file alone.

#include "audio/announcer.h"
#include "audio/audiooutputnodes.h"
#include "audio/audiosubsystem.h"
#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framesoundcard.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "support/testenv.h"
#include "support/testnodes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstAudioNoCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // No audio server: the address leads nowhere and nothing is started for us.
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse.sock");
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
        qputenv("HOME", Runtime.path().toLocal8Bit());
    }
    void silentButRunning();
    void recordingWithoutInput();

private:
    QTemporaryDir Runtime;
};

void TstAudioNoCard::silentButRunning() {
    TTestEnv env;
    TSetupTree tree;
    auto* audio = new TAudioSubsystem(&tree);
    tree.Ports().SetAudio(audio);
    TQueuesNode::RegisterDefaults(tree);
    QTest::ignoreMessage(QtWarningMsg, "Lobrana: no sound card; announcements stay silent");
    tree.Start();
    TQueueNode* queue = tree.QueuesNode->QueueByNumber(1);
    auto* output = TAudioOutputNode::Of(queue);
    QVERIFY(output);
    QVERIFY(!output->SoundCard.Card);
    tree.Ports().Audio().PlayAlert(queue, IEngineAudio::AlertInviting, 105);
    QCOMPARE(audio->Announcer().Count(), 0);
    TFrameSoundCard frame;
    QCOMPARE(frame.LSoundCard->text(), u"Chybí zvuková karta!"_s);
    QVERIFY(!frame.SelectedCard());
    QVERIFY(frame.SoundCards->isHidden());
    QVERIFY(frame.VolumeControl->isHidden());
    // Saving a page without a card writes nothing for it.
    TRegistry key;
    QVERIFY(output->OpenKey(key));
    output->Save(key);
    QVERIFY(!key.KeyExists(u"SoundCard"_s));
}

void TstAudioNoCard::recordingWithoutInput() {
    TTestEnv env;
    const QString file = env.Path() + u"/stary.WAV"_s;
    const QByteArray old = "an older recording";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    TScriptedPrompt prompt;
    TMultiZvuk record;
    record.Wavs.Count = 1;
    TFormSoundSetup dialog(record, nullptr, &prompt);
    dialog.RecordingFile = file;
    QTest::ignoreMessage(QtWarningMsg, "Lobrana: no sound input to record from");
    dialog.Nahraj->click();
    // Told once, nothing asked about the file, and the file as it was.
    QCOMPARE(prompt.Asked, QStringList{TFormSoundSetup::NoInputText()});
    QVERIFY(!dialog.IsRecording());
    QVERIFY(dialog.Nahraj->isVisibleTo(&dialog));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(dialog.Edit1->text(), QString());
}

QTEST_MAIN(TstAudioNoCard)
#include "tst_audionocard.moc"
