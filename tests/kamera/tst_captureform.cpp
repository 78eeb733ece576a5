// The capture window through its controls: its groups and lists, what a source without a tuner
// shows disabled, the settings panel and the key panel, the window states, frame rate and
// tuning, and a screenshot that must fit a 1366 x 768 screen.

#include "kamera/captureform.h"
#include "kamera/fkeypanel.h"
#include "kamera/testpatternsource.h"
#include "kamera/videoview.h"
#include "link/messagebus.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The test pattern with a tuner, recording what the window asks of it.
class TRecordingSource : public TTestPatternSource {
public:
    // Returning true is what leaves BStartTune enabled in frameRateTuningAndStatus; the plain
    // pattern source leaves the tuning controls disabled.
    bool HasTuner() const override { return true; }
    // Each rate is recorded, then passed on, so the pattern still runs at the rate the window
    // chose.
    void SetFrameRate(double fps) override {
        Rates.append(fps);
        TTestPatternSource::SetFrameRate(fps);
    }
    // The start value of -1 tells a call with 0 apart from no call at all.
    void SetCountryCode(int code) override { Country = code; }
    // Nothing is emitted here; the test emits TuningChannel and TuningCompleted itself, so it
    // controls their order and arguments.
    bool StartTuning() override { return true; }
    void SetChannel(int channel) override { Channels.append(channel); }
    QList<double> Rates;
    QList<int> Channels;
    int Country = -1;
};

} // namespace

// Each slot builds its own form over a fresh source, while the runtime folder and the bus are set
// up once in initTestCase and shared by all slots.
class TestCaptureForm : public QObject {
    Q_OBJECT
private:
    // Serves as the form's folder, holding kamera.ini, and holds the run folder that
    // XDG_RUNTIME_DIR points to; all of it goes when the test object is destroyed.
    QTemporaryDir Dir;
    // As a member it lives as long as the test object, across every slot.
    TKeyboardHook Hook;
    // Held by pointer so that it is built in initTestCase, after XDG_RUNTIME_DIR is set; a plain
    // member would be constructed before that.
    std::unique_ptr<TMessageBus> Bus;

    // Looks a control up by object name; qFatal stops the whole run, so a renamed control ends
    // every slot at once instead of failing with a null pointer later.
    template <typename T> static T* Child(QObject& form, const char* name) {
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    // Truncates any earlier file. A failing QVERIFY only returns from this helper, so the calling
    // slot still goes on.
    void WriteIni(const QByteArray& text) {
        QFile f(Dir.filePath(u"kamera.ini"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    // The run folder is made owner-only before XDG_RUNTIME_DIR points to it, and the bus is
    // registered afterwards so that it uses that folder.
    void initTestCase() {
        QVERIFY(QDir().mkpath(Dir.filePath(u"run"_s)));
        QFile::setPermissions(Dir.filePath(u"run"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", Dir.filePath(u"run"_s).toLocal8Bit());
        Bus = std::make_unique<TMessageBus>();
        QVERIFY(Bus->Register());
    }
    // Runs before every slot, so each starts with no kamera.ini unless it writes one; the test of
    // the defaults depends on this.
    void init() { QFile::remove(Dir.filePath(u"kamera.ini"_s)); }

    void everyGroupListAndButton() {
        TTestPatternSource source;
        TCapture_Form form(&source, Bus.get(), Dir.path());
        QCOMPARE(form.windowTitle(), u"Kamera"_s);
        QStringList groups;
        for (QGroupBox* g : form.findChildren<QGroupBox*>())
            groups.append(g->title());
        // The list is compared in the order findChildren returns the group boxes, so adding or
        // moving a group changes it.
        QCOMPARE(groups,
                 (QStringList{u"Zdroj videa"_s, u"Výběr kanálu"_s, u"Náhled"_s, u"Status"_s}));
        const QList<QPair<const char*, QString>> buttons{{"BDevice", u"Zařízení"_s},
                                                         {"BStream", u"Proud"_s},
                                                         {"BStartTune", u"Start ladění"_s},
                                                         {"BCancelTune", u"Přerušit"_s},
                                                         {"BOn", u"Zapnout"_s},
                                                         {"BOff", u"Vypnout"_s},
                                                         {"BFullScreen", u"Celá obrazovka"_s}};
        for (const auto& [name, text] : buttons)
            QCOMPARE(Child<QPushButton>(form, name)->text(), text);
        // With no kamera.ini these are the defaults: 25 frames per second and country 420.
        QCOMPARE(Child<QLineEdit>(form, "EFrameRate")->text(), u"25"_s);
        QCOMPARE(Child<QLineEdit>(form, "ECountry")->text(), u"420"_s);
        QCOMPARE(Child<QComboBox>(form, "CBVideoSource")->currentText(), u"Testovací obrazec"_s);
        QCOMPARE(Child<QComboBox>(form, "CBVideoSize")->currentText(), u"640 x 480"_s);
        QCOMPARE(Child<QComboBox>(form, "CBVideoSubtype")->currentText(), u"RGB32"_s);
        // What the test pattern lacks is there but disabled.
        for (const char* name : {"BStartTune", "BCancelTune"})
            QVERIFY2(!Child<QPushButton>(form, name)->isEnabled(), name);
        for (const char* name : {"CBAnalogStd", "CBVideoInput"})
            QVERIFY2(!Child<QComboBox>(form, name)->isEnabled(), name);
        QVERIFY(!Child<QListWidget>(form, "LBChannels")->isEnabled());
        QVERIFY(Child<QComboBox>(form, "CBVideoSize")->isEnabled());
        QCOMPARE(form.ActionCapturePicture->text(), u"Sejmout obrázek"_s);
        QCOMPARE(form.ActionCapturePicture->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(form.ActionSetup->shortcut(), QKeySequence(Qt::Key_F10));
    }

    // State=0 opens the window restored rather than minimized (the default without a file, as
    // withoutSettingsFileItStartsMinimizedAndCentred shows), so qWaitForWindowExposed can succeed.
    void settingsPanelAndKeyPanel() {
        WriteIni("[FORMULAR]\nState=0\nLeft=10\nTop=10\n");
        TTestPatternSource source;
        TCapture_Form form(&source, Bus.get(), Dir.path());
        form.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QFrame* panel1 = Child<QFrame>(form, "Panel1");
        QVERIFY(panel1->isHidden());
        QCOMPARE(form.ActionSetup->text(), u"Nastavení"_s);
        // One button: the settings on F10.
        QCOMPARE(form.FKeyPanel->Buttons().size(), 1);
        TFButton* button = form.FKeyPanel->Buttons().first();
        // Fit settles the key text and caption for the button's current width, so it comes before
        // they are read.
        button->Fit();
        QCOMPARE(button->KeyText(), u"F10"_s);
        QCOMPARE(button->Caption, u"Nastavení"_s);
        QCOMPARE(form.FKeyPanel->FontShortCut().Color, QColor(Qt::red));
        QCOMPARE(form.FKeyPanel->FontCaption().Color, QColor(Qt::blue));
        // No action of the form is bound with Shift, so holding it empties the panel; releasing it
        // brings the F10 button back.
        QTest::keyPress(form.windowHandle(), Qt::Key_Shift);
        QVERIFY(form.FKeyPanel->Buttons().isEmpty());
        QVERIFY(form.FKeyPanel->ShiftHeld);
        QTest::keyRelease(form.windowHandle(), Qt::Key_Shift);
        QCOMPARE(form.FKeyPanel->Buttons().size(), 1);

        QTest::keyClick(form.windowHandle(), Qt::Key_F10);
        QVERIFY(!panel1->isHidden());
        QCOMPARE(form.ActionSetup->text(), u"Zavřít nastavení"_s);
        // QTRY because the resize from showing the panel may only arrive after the window system
        // answers.
        QTRY_VERIFY(form.width() >= 640 && form.height() >= 450);
        form.FKeyPanel->Buttons().first()->Fit();
        QCOMPARE(form.FKeyPanel->Buttons().first()->Caption, u"Zavřít nastavení"_s);
        // The preview fills the panel it sits in, keeping the video's proportions.
        QWidget* preview = Child<QWidget>(form, "VideoGrabber");
        // width * 3 against height * 4 checks 4:3 within a few pixels; for example 320 x 240 gives
        // 960 - 960 = 0, and 321 x 240 gives 3.
        QTRY_VERIFY(preview->width() > 332 - 16 &&
                    qAbs(preview->width() * 3 - preview->height() * 4) <= 4);

        // Written to the build folder when LOBRANA_BUILD_DIR is set, otherwise under the system
        // temp folder.
        const QString artifacts =
            qEnvironmentVariable("LOBRANA_BUILD_DIR", QDir::tempPath()) + u"/artifacts"_s;
        QVERIFY(QDir().mkpath(artifacts));
        const QString shot = artifacts + u"/kamera-window.png"_s;
        // The preview runs: the pattern moves from frame to frame.
        auto* view = static_cast<TVideoView*>(preview);
        // The first wait is for any frame, the second for one that differs from it, so a preview
        // that shows one still image fails.
        QTRY_VERIFY(!view->Frame().isNull());
        const QImage before = view->Frame();
        QTRY_VERIFY(view->Frame() != before);
        const QImage image = form.grab().toImage();
        QVERIFY(image.save(shot));
        // frameGeometry includes the window frame, so the whole window must fit the 1366 x 768
        // screen, not just its contents.
        QVERIFY2(
            form.frameGeometry().width() <= 1366 && form.frameGeometry().height() <= 768,
            qPrintable(
                u"%1 x %2"_s.arg(form.frameGeometry().width()).arg(form.frameGeometry().height())));

        // A second F10 toggles the panel off, and the window shrinks back below 640 wide.
        QTest::keyClick(form.windowHandle(), Qt::Key_F10);
        QVERIFY(panel1->isHidden());
        QTRY_VERIFY(form.width() < 640);
    }

    // close() returns false because the window refuses to close and minimizes instead; StateFlag
    // follows the window state: 0 normal, 1 minimized, 2 maximized.
    void closeButtonMinimizesEscCloses() {
        WriteIni("[FORMULAR]\nState=0\n");
        TTestPatternSource source;
        TCapture_Form form(&source, Bus.get(), Dir.path());
        form.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.StateFlag, 0);
        QVERIFY(!form.close());
        QVERIFY(form.isMinimized());
        QCOMPARE(form.StateFlag, 1);
        QVERIFY(form.isVisible());
        form.showNormal();
        QCOMPARE(form.StateFlag, 0);
        form.showMaximized();
        QCOMPARE(form.StateFlag, 2);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Read after Esc: the state stored is the maximized one held when the window closed.
        QSettings ini(Dir.filePath(u"kamera.ini"_s), QSettings::IniFormat);
        QCOMPARE(ini.value(u"FORMULAR/State"_s).toInt(), 2);
    }

    // Relies on init having removed kamera.ini. On a 1920 x 1080 screen the expected position is
    // (775, 367), from (1920 - 370) / 2 and (1080 - 345) / 2 in integer division.
    void withoutSettingsFileItStartsMinimizedAndCentred() {
        TTestPatternSource source;
        TCapture_Form form(&source, Bus.get(), Dir.path());
        form.Start();
        QVERIFY(form.isMinimized());
        QCOMPARE(form.StateFlag, 1);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // 345 high, unless the window's controls need a few pixels more.
        QCOMPARE(form.width(), 370);
        QVERIFY(form.height() >= 345 &&
                form.height() <= std::max(345, form.minimumSizeHint().height()));
        // The centring uses 345 even when the controls make the window a few pixels taller.
        QCOMPARE(form.pos(), QPoint((screen.width() - 370) / 2, (screen.height() - 345) / 2));
    }

    void frameRateTuningAndStatus() {
        TRecordingSource source;
        TCapture_Form form(&source, Bus.get(), Dir.path());
        auto* rate = Child<QLineEdit>(form, "EFrameRate");
        // setText does not emit editingFinished, so it is emitted by hand. "abc" gives 25 and
        // "12.7" gives 12, cut down rather than rounded.
        for (const QString& text : {u"abc"_s, u"12.7"_s, u"30"_s}) {
            rate->setText(text);
            emit rate->editingFinished();
        }
        QCOMPARE(source.Rates, (QList<double>{25, 12, 30}));

        QVERIFY(Child<QPushButton>(form, "BStartTune")->isEnabled());
        // A country that is not a number reaches the source as 0.
        Child<QLineEdit>(form, "ECountry")->setText(u"x"_s);
        QTest::mouseClick(Child<QPushButton>(form, "BStartTune"), Qt::LeftButton);
        QCOMPARE(source.Country, 0);
        QCOMPARE(form.LStatus->text(), u"Ladím..."_s);
        // Read from the expected items: a false second argument gives "7..." with no frequency, a
        // true third argument gives "(-)" instead of "(+)", and 175250000 is shown as 175, the
        // rest dropped.
        emit source.TuningChannel(5, true, false, 175250000, 180750000);
        emit source.TuningChannel(6, true, true, 182250000, 187750000);
        emit source.TuningChannel(7, false, false, 189250000, 194750000);
        emit source.TuningChannel(121, true, false, 783250000, 788750000);
        auto* list = Child<QListWidget>(form, "LBChannels");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->item(i)->text());
        QCOMPARE(items, (QStringList{u"5(+): 175 Mhz"_s, u"6(-): 182 Mhz"_s, u"7..."_s,
                                     u"121(+): 783 Mhz"_s}));
        // The selection follows the last channel added, row 3.
        QCOMPARE(list->currentRow(), 3);
        // Each completion replaces the status: true gives "hotovo", false "přerušeno".
        emit source.TuningCompleted(true);
        QCOMPARE(form.LStatus->text(), u"hotovo"_s);
        emit source.TuningCompleted(false);
        QCOMPARE(form.LStatus->text(), u"přerušeno"_s);

        // The form is shown and each row scrolled into view so that the clicks land on the items.
        // Row 2, the entry without a frequency, still sets channel 7.
        form.show();
        for (int row : {0, 3, 2}) {
            list->scrollToItem(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
        }
        QCOMPARE(source.Channels, (QList<int>{5, 121, 7}));

        // An error is shown as "[title] text", and a later DeviceLost replaces it.
        emit source.ErrorLog(u"chyba"_s, u"něco se stalo"_s);
        QCOMPARE(form.LStatus->text(), u"[chyba] něco se stalo"_s);
        emit source.DeviceLost();
        QCOMPARE(form.LStatus->text(), u"Zařízení ztraceno!"_s);
    }
};

QTEST_MAIN(TestCaptureForm)
#include "tst_captureform.moc"
