// The warnings of the desk on a private PulseAudio server: the alert rows of the operator
// window's setup page (stored settings, the sound setup dialog) and the warnings the main window
// sounds for the print boxes' paper and the queues, heard as announcements of the audio library.

#include "audio/announcer.h"
#include "audio/editors/formsoundsetup.h"
#include "audio/editors/framesoundcard.h"
#include "audio/pulsefixture.h"
#include "audio/tones.h"
#include "operator/formmainlobrana.h"
#include "operator/formprinterstatus.h"
#include "operator/frameclientalert.h"
#include "operatortestkit.h"
#include "store/registry.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList Labels{u"Nový do prázdné lobrany"_s, u"Nový naléhavý případ"_s,
                         u"Přetížení pracovní doby"_s, u"Dochází papír"_s, u"Papír došel"_s};

QByteArray QueueList(int count) {
    QByteArray text = StationMessage::FullListMarker();
    for (int i = 1; i <= count; ++i)
        text += StationMessage::QueueName(1 << i, u"Q%1"_s.arg(i));
    return text;
}

} // namespace

class TstClientAlerts : public QObject {
    Q_OBJECT

    TPulseFixture Pulse;
    std::unique_ptr<TTestEnv> Env;
    std::unique_ptr<TAnnouncer> Announcer;
    std::unique_ptr<TFormMainLobrana> Main;
    QStringList Heard; // file names of the announcements, in order

    // The operator window of the queue on its setup page, as left from the queue's page.
    TFormClient* SetupPage(int mask) {
        TFormClient* c = Main->ClientFor(mask);
        if (!c)
            return nullptr;
        c->show();
        c->Stranky->setCurrentIndex(0);
        c->Stranky->setCurrentWidget(c->TabSheetSetup);
        return c;
    }
    // Waits until the announcements are over and returns the files heard since the last call.
    QStringList TakeHeard() {
        QTest::qWait(100);
        if (!QTest::qWaitFor([this] { return Announcer->Count() == 0; }, 10000))
            return {u"(still playing)"_s};
        const QStringList heard = Heard;
        Heard.clear();
        return heard;
    }
    void Report(int box, int printer, int paper) {
        Main->ReceiveMessage(
            StationMessage::PrintBoxState(box, u"Skříňka"_s, quint8(printer), quint8(paper)));
    }

private slots:
    void initTestCase() { QVERIFY(Pulse.Start(1)); }
    void cleanupTestCase() { Pulse.Stop(); }
    void init() {
        Env = std::make_unique<TTestEnv>();
        QDir().mkpath(ProgramFolder() + u"/Zvuky"_s);
        for (const QString& label : Labels)
            QVERIFY(WriteTone(ProgramFolder() + u"/Zvuky/"_s + label + u".WAV"_s, 120));
        Announcer = std::make_unique<TAnnouncer>();
        connect(Announcer.get(), &TAnnouncer::FileStarted, this,
                [this](int, const QString& file) { Heard << QFileInfo(file).fileName(); });
        Heard.clear();
        Main = std::make_unique<TFormMainLobrana>(nullptr);
        Main->SetAnnouncer(Announcer.get());
        Main->CommandSink = [](const QByteArray&) {};
        Main->ReceiveMessage(QueueList(2));
    }
    void cleanup() {
        Main.reset();
        Announcer.reset();
        Env.reset();
    }

    void rowsAreStored();
    void soundDialogChoosesTheFile();
    void paperWarningsSound();
    void queueWarningsSound();
};

void TstClientAlerts::rowsAreStored() {
    TFormClient* c = SetupPage(4);
    QVERIFY(c);
    QVERIFY(QTest::qWaitForWindowExposed(c));
    QList<TFrameClientAlert*> rows = c->TabSheetSetup->findChildren<TFrameClientAlert*>();
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]->AlertType->text(), Labels[i]);
        QVERIFY(rows[i]->ShowAlert->isChecked());
        QVERIFY(rows[i]->PlayAlert->isChecked());
        QCOMPARE(rows[i]->VolumeControl->value(), 45000);
        QCOMPARE(rows[i]->Wav, ProgramFolder() + u"/Zvuky/"_s + Labels[i] + u".WAV"_s);
    }
    QVERIFY(!c->AlertPaperOut->ShowAlert->isEnabled());
    // The setup page is no taller than a queue page in detail mode (the queue frame stretches
    // across a wider page, not down a taller one).
    QVERIFY2(c->TabSheetSetup->sizeHint().height() <= c->Stranky->widget(0)->sizeHint().height(),
             qPrintable(u"%1 > %2"_s.arg(c->TabSheetSetup->sizeHint().height())
                            .arg(c->Stranky->widget(0)->sizeHint().height())));
    QCOMPARE(c->SoundCard->LSoundCard->text(), u"Používaná zvuková karta:"_s);
    SaveShot(c, u"client-setup-alerts"_s);
    // "Přehrát" cleared hides the file and the bar.
    QTest::mouseClick(c->AlertNewUrgent->PlayAlert, Qt::LeftButton);
    QVERIFY(c->AlertNewUrgent->Sound->isHidden());
    QVERIFY(c->AlertNewUrgent->VolumeControl->isHidden());
    QTest::mouseClick(c->AlertPaperLow->ShowAlert, Qt::LeftButton);
    c->AlertPaperLow->VolumeControl->setValue(30000);
    QTest::mouseClick(c->SaveDataKn, Qt::LeftButton);

    TRegistry paper(THive::User);
    QVERIFY(paper.OpenKey(RootKeyPath(2) + u"\\Audio Output\\AlertPaperLow"_s, false));
    QCOMPARE(paper.ReadString(u"Wav"_s), u"Zvuky/Dochází papír.WAV"_s);
    QCOMPARE(paper.ReadBool(u"ShowAlert"_s, true), false);
    QCOMPARE(paper.ReadBool(u"PlayAlert"_s, false), true);
    QCOMPARE(paper.ReadInteger(u"VolumeControl"_s), 30000);
    TRegistry card(THive::User);
    QVERIFY(card.OpenKey(RootKeyPath(2) + u"\\Audio Output\\SoundCard"_s, false));
    QVERIFY(card.ValueExists(u"SoundCard"_s));
    // The queue's own warnings lie under its mask (queue 2: 4).
    TRegistry urgent(THive::User);
    QVERIFY(urgent.OpenKey(RootKeyPath(2) + u"\\4\\Audio Output\\AlertNewUrgent"_s, false));
    QCOMPARE(urgent.ReadBool(u"PlayAlert"_s, true), false);
    TRegistry first(THive::User);
    QVERIFY(first.OpenKey(RootKeyPath(2) + u"\\2\\Audio Output\\AlertNewUrgent"_s, true));
    QCOMPARE(first.ReadBool(u"PlayAlert"_s, true), true);
    // The hidden settings windows took the new settings at once; the paper rows count for all.
    QVERIFY(!Main->FindQueueSettings(4)->AlertNewUrgent->PlayAlert->isChecked());
    QVERIFY(Main->FindQueueSettings(2)->AlertNewUrgent->PlayAlert->isChecked());
    QVERIFY(!Main->FindQueueSettings(2)->AlertPaperLow->Shown());
    QCOMPARE(Main->FindQueueSettings(2)->AlertPaperLow->VolumeControl->value(), 30000);
}

void TstClientAlerts::soundDialogChoosesTheFile() {
    TFormClient* c = SetupPage(2);
    QVERIFY(c);
    TFrameClientAlert* row = c->AlertPaperOut;
    const TMultiZvuk record = row->FillRecord();
    QVERIFY(record.SoundCard);
    QCOMPARE(record.Wavs.Count, 1);
    QCOMPARE(record.Wavs.Files[0], row->Wav);
    QCOMPARE(record.Volume, 45000);
    QCOMPARE(record.LeftLevel, c->SoundCard->LeftLevel());
    const QString chosen = ProgramFolder() + u"/Zvuky/Nový naléhavý případ.WAV"_s;
    QString caption;
    row->RunDialog = [&](TFormSoundSetup& dialog) {
        caption = dialog.windowTitle();
        QCOMPARE(dialog.Edit1->text(), row->Wav);
        dialog.Edit1->setText(chosen);
        dialog.VolumeControl->setValue(20000);
        QTest::mouseClick(dialog.OK, Qt::LeftButton);
    };
    QTest::mouseClick(row->Sound, Qt::LeftButton);
    QCOMPARE(caption, u"Nastavení zvuku \"Papír došel\""_s);
    QCOMPARE(row->Wav, chosen);
    QCOMPARE(row->VolumeControl->value(), 20000);
    // Cancelled: nothing changes.
    row->RunDialog = [](TFormSoundSetup& dialog) {
        dialog.Edit1->setText(u"/elsewhere.wav"_s);
        QTest::mouseClick(dialog.Zrus, Qt::LeftButton);
    };
    QTest::mouseClick(row->Sound, Qt::LeftButton);
    QCOMPARE(row->Wav, chosen);
}

void TstClientAlerts::paperWarningsSound() {
    // Running low while printing: heard once, when the printer stops.
    Report(1, 0, 1);
    Report(1, 1, 1);
    Report(1, 1, 2);
    QCOMPARE(TakeHeard(), QStringList());
    Report(1, 0, 2);
    QCOMPARE(TakeHeard(), QStringList{u"Dochází papír.WAV"_s});
    Report(1, 1, 2);
    Report(1, 0, 2);
    QCOMPARE(TakeHeard(), QStringList());
    // Paper out is heard and shown, whatever else.
    Report(1, 0, 3);
    QCOMPARE(TakeHeard(), QStringList{u"Papír došel.WAV"_s});
    QVERIFY(Main->PrinterStatus()->isVisible());
    // A second box: its own warning.
    Report(2, 0, 3);
    QCOMPARE(TakeHeard(), QStringList{u"Papír došel.WAV"_s});
    // "Přehrát" cleared: shown, not heard.
    TFormClient* c = SetupPage(2);
    QTest::mouseClick(c->AlertPaperOut->PlayAlert, Qt::LeftButton);
    QTest::mouseClick(c->SaveDataKn, Qt::LeftButton);
    Report(2, 0, 1);
    Report(2, 0, 3);
    QCOMPARE(TakeHeard(), QStringList());
    QCOMPARE(Main->PrinterStatus()->FrameCount(), 2);
    // Running low while the printer is idle (the paper sensor's own report): heard at once.
    Report(3, 0, 1);
    Report(3, 0, 2);
    QCOMPARE(TakeHeard(), QStringList{u"Dochází papír.WAV"_s});
}

void TstClientAlerts::queueWarningsSound() {
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 1));
    QCOMPARE(TakeHeard(), QStringList{u"Nový do prázdné lobrany.WAV"_s});
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 2));
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 3));
    QCOMPARE(TakeHeard(),
             QStringList({u"Nový naléhavý případ.WAV"_s, u"Přetížení pracovní doby.WAV"_s}));
    // Clearing is silent; a queue without a queue action is not acted on.
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 0));
    Main->ReceiveMessage(StationMessage::QueueAlert(4, 2));
    QCOMPARE(TakeHeard(), QStringList());
    // "Zobrazit" cleared: heard, not shown. "Přehrát" cleared: shown, not heard.
    TFormClient* c = SetupPage(4);
    QTest::mouseClick(c->AlertNewUrgent->ShowAlert, Qt::LeftButton);
    QTest::mouseClick(c->AlertNewIntoEmpty->PlayAlert, Qt::LeftButton);
    QTest::mouseClick(c->SaveDataKn, Qt::LeftButton);
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 2));
    QCOMPARE(TakeHeard(), QStringList{u"Nový naléhavý případ.WAV"_s});
    QCOMPARE(Main->QueueWarning(2), quint8(0));
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 1));
    QCOMPARE(TakeHeard(), QStringList());
    QCOMPARE(Main->QueueWarning(2), quint8(1));
}

QTEST_MAIN(TstClientAlerts)
#include "tst_clientalerts.moc"
