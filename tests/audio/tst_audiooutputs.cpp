// The audio outputs of queues as the engine uses them: the first-run defaults, stored settings
// read and written, and a call through the engine's audio port playing the program folder's
// default prompts on the queue's card.

#include "audio/announcer.h"
#include "audio/audiooutputnodes.h"
#include "audio/audiosubsystem.h"
#include "devices/deviceports.h"
#include "devices/printboxnode.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/statisticsnode.h"
#include "pulsefixture.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test builds its own environment and setup tree. Only the PulseAudio fixture is shared,
// started once for the class.
class TstAudioOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(Pulse.Start(2)); }
    void callThroughThePort();
    void storedSettings();
    void printBoxRows();
    void cleanupTestCase() { Pulse.Stop(); }

private:
    TPulseFixture Pulse;
};

// The program folder is prepared first, because the expected file names below are taken relative
// to it.
void TstAudioOutputs::callThroughThePort() {
    TTestEnv env;
    QVERIFY(PrepareProgramFolder());
    TSetupTree tree;
    auto* audio = new TAudioSubsystem(&tree);
    tree.Ports().SetAudio(audio);
    TQueuesNode::RegisterDefaults(tree);
    tree.Start();
    TQueueNode* queue = tree.QueuesNode->QueueByNumber(1);
    QVERIFY(queue);
    auto* output = dynamic_cast<TAudioOutputQueueNode*>(queue->AudioOutput);
    QVERIFY(output);
    QCOMPARE(output->KeyPath(), u"\\Software\\Vantrel\\Waiting room\\Queues\\001\\Audio Output"_s);
    // The first-run defaults let the call be heard; the other rows stay quiet by design.
    QVERIFY(output->FindAlert(u"AlertInviting"_s)->PlayAlert);
    QVERIFY(!output->FindAlert(u"AlertPrintTicket"_s)->PlayAlert);

    QStringList files;
    // Each file the announcer starts is noted, as a path relative to the program folder, in the
    // order played.
    connect(&audio->Announcer(), &TAnnouncer::FileStarted, this,
            [&](int, const QString& file) { files << RelativeToProgram(file); });
    tree.Ports().Audio().PlayAlert(queue, IEngineAudio::AlertInviting, 105);
    // The print-ticket row's PlayAlert is off by default, so this call adds nothing to the
    // announcer.
    tree.Ports().Audio().PlayAlert(queue, IEngineAudio::AlertPrintTicket, 106); // not played
    // Waits up to 15 s for Count() to reach 0, that is, for the announcer to finish.
    QTRY_COMPARE_WITH_TIMEOUT(audio->Announcer().Count(), 0, 15000);
    // Ticket 105 becomes the sound before, then one digit file each for 1, 0 and 5, then the sound
    // after.
    QCOMPARE(files,
             (QStringList{u"Zvuky/Vstoupí další před.WAV"_s, u"Zvuky/1.WAV"_s, u"Zvuky/0.WAV"_s,
                          u"Zvuky/5.WAV"_s, u"Zvuky/Vstoupí další po.WAV"_s}));
}

void TstAudioOutputs::storedSettings() {
    TTestEnv env;
    TSetupTree tree;
    new TAudioSubsystem(&tree);
    TQueuesNode::RegisterDefaults(tree);
    tree.Start();
    auto* output =
        dynamic_cast<TAudioOutputQueueNode*>(tree.QueuesNode->QueueByNumber(2)->AudioOutput);
    QVERIFY(output);
    // Queue 2's first-run card is device 0, and its digit files come from the program folder.
    QCOMPARE(output->SoundCard.Card->DeviceNumber, 0);
    QCOMPARE(output->Digits[7], ProgramFolder() + u"/Zvuky/7.WAV"_s);
    TRegistry key;
    QVERIFY(output->OpenKey(key));
    // A stored card that no longer exists keeps the first; stored names resolve in the folder.
    QVERIFY(key.OpenKey(u"SoundCard"_s, true));
    key.WriteInteger(u"SoundCard"_s, 1);
    key.WriteInteger(u"Channels"_s, 2);
    // key.OpenKey moves the handle into a subkey, so the output's own key is reopened before each
    // other subkey.
    QVERIFY(output->OpenKey(key));
    QVERIFY(key.OpenKey(u"Numbers"_s, true));
    key.WriteString(u"7"_s, u"Zvuky\\sedm.WAV"_s);
    key.WriteString(u"8"_s, u"/elsewhere/osm.wav"_s);
    output->Reload();
    // Card 1 exists, so the stored number is kept. Channels 2 gives a left level of 45000 and a
    // right level of 0.
    QCOMPARE(output->SoundCard.Card->DeviceNumber, 1);
    QCOMPARE(output->SoundCard.LeftLevel(), 45000);
    QCOMPARE(output->SoundCard.RightLevel(), 0); // "Levý kanál"
    // A stored relative name, written with a backslash, resolves under the program folder with
    // forward slashes. An absolute path is kept as it is.
    QCOMPARE(output->Digits[7], ProgramFolder() + u"/Zvuky/sedm.WAV"_s);
    QCOMPARE(output->Digits[8], u"/elsewhere/osm.wav"_s);
    QVERIFY(output->OpenKey(key));
    QVERIFY(key.OpenKey(u"SoundCard"_s, true));
    // Device 9 does not exist, so reload falls back to device 0 instead of failing.
    key.WriteInteger(u"SoundCard"_s, 9);
    output->Reload();
    QCOMPARE(output->SoundCard.Card->DeviceNumber, 0);
    // Saving writes names inside the program folder relative to it.
    output->FindAlert(u"AlertQueueFull"_s)->WavBefore = ProgramFolder() + u"/Zvuky/zavřeno.wav"_s;
    QVERIFY(output->OpenKey(key));
    output->Save(key);
    QVERIFY(key.OpenKey(u"AlertQueueFull"_s, false));
    QCOMPARE(key.ReadString(u"Wav"_s), u"Zvuky/zavřeno.wav"_s);
    QVERIFY(!key.ValueExists(u"BeepAlert"_s)); // its box is disabled
    // Neither BeepAlert nor WavAfter is written for this row.
    QVERIFY(!key.ValueExists(u"WavAfter"_s));
    QVERIFY(output->OpenKey(key));
    QVERIFY(key.OpenKey(u"Numbers"_s, false));
    // Digit 7 is written back in the same relative form it was read in.
    QCOMPARE(key.ReadString(u"7"_s), u"Zvuky/sedm.WAV"_s);
}

// The print-box output class is set on the device ports before Start, so the single print box is
// built with an audio output of the print-box kind.
void TstAudioOutputs::printBoxRows() {
    TTestEnv env;
    QVERIFY(PrepareProgramFolder());
    TSetupTree tree;
    auto* audio = new TAudioSubsystem(&tree);
    tree.Ports().SetAudio(audio);
    TQueuesNode::RegisterDefaults(tree);
    TDevicePorts* devices = TDevicePorts::Register(tree);
    devices->PrintBoxAudioOutputClass = TAudioSubsystem::PrintBoxOutputClass();
    tree.Ports().SetDevices(devices);
    tree.Start();
    QVERIFY(tree.PrintBoxesNode);
    const QList<TPrintBoxNode*> boxes =
        static_cast<TPrintBoxesNode*>(tree.PrintBoxesNode)->PrintBoxes();
    QCOMPARE(boxes.size(), 1);
    TPrintBoxNode* box = boxes.first();
    auto* output = dynamic_cast<TAudioOutputPrintBoxNode*>(TAudioOutputNode::Of(box));
    QVERIFY(output);
    QCOMPARE(output->Caption, u"Zvukový výstup"_s);
    QCOMPARE(output->KeyPath(), box->KeyPath() + u"\\Audio Output"_s);
    // Every one of the six rows has beeping disabled. Only AlertNothingButton beeps, and each
    // row's default file is named by its label.
    QCOMPARE(output->Alerts.size(), size_t(6));
    for (const TQueueAlert& a : output->Alerts) {
        QVERIFY(!a.BeepEnabled);
        QCOMPARE(a.BeepAlert, a.Name == u"AlertNothingButton"_s);
        QCOMPARE(a.WavBefore, ProgramFolder() + u"/Zvuky/"_s + a.Label + u".WAV"_s);
    }

    // Paper out on a connected box sounds the box's own row, once.
    TRegistry key;
    // PlayAlert is turned on for paper out in the registry, and Reload brings that into the live
    // node.
    QVERIFY(output->OpenKey(key));
    QVERIFY(key.OpenKey(u"AlertPaperOut"_s, true));
    key.WriteBool(u"PlayAlert"_s, true);
    output->Reload();
    QStringList files;
    connect(&audio->Announcer(), &TAnnouncer::FileStarted, this,
            [&](int, const QString& file) { files << RelativeToProgram(file); });
    // The box must be connected first. Paper out is then reported twice, and the second, identical
    // report must not queue another announcement.
    box->SetConnectState(TCPUNode::Connected);
    box->UpdatePaperState(TPrintBoxNode::PaperOut);
    box->UpdatePaperState(TPrintBoxNode::PaperOut);
    // First waits for one file to start, then for the queue to drain, so that a second
    // announcement would have shown up before the final check.
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(audio->Announcer().Count(), 0, 15000);
    QCOMPARE(files, QStringList{u"Zvuky/Došel papír.WAV"_s});
}

QTEST_GUILESS_MAIN(TstAudioOutputs)
#include "tst_audiooutputs.moc"
