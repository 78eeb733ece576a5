// The camera view of the operator side and the camera's setup page, through their controls.
#include "camerafixture.h"

#include "cameras/editors/cameraview.h"
#include "cameras/editors/setupcamera.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

// Every field is filled in, so each of them shows up in the generated page; later tests compare
// against the port 554 and the password tajne.
TCameraAccess SampleAccess() {
    TCameraAccess a;
    a.IPAddress = u"192.168.1.20"_s;
    a.User = u"admin"_s;
    a.Password = u"tajne"_s;
    a.ActiveXClassID = u"ABCD-1234"_s;
    a.CabFile = u"classes/CamView.cab"_s;
    a.RtspPort = u"554"_s;
    return a;
}

// A type-0 camera state: the same type that menuItem_data calls an IP camera. When available is
// false it is the state of a camera that went away, still carrying the block.
QByteArray IPState(bool available, const TCameraAccess& a, const QString& caption = u"Kamera"_s) {
    return StationMessage::CameraState(0, available, caption, a.ToBlock());
}

// The tray menu as the main window has it: the camera item goes between "Stav tiskárny" and
// "Nastavení".
struct TMenuHost {
    // The four items stand in for the tray menu; once the camera item is inserted, index 2 means
    // it sits after the second of them.
    TMenuHost() {
        menu.addAction(u"Zobrazit frontu"_s);
        menu.addAction(u"Stav tiskárny"_s);
        menu.addAction(u"Nastavení"_s);
        menu.addAction(u"Ukončení"_s);
    }
    QStringList Items() const {
        QStringList items;
        for (const QAction* a : menu.actions())
            items << a->text();
        return items;
    }
    QMenu menu;
};

// Reads the flag that SaveState writes to the user hive. It gives -1 when the key or the value is
// missing, so "never saved" is told apart from a saved 0.
int StoredVisible() {
    TRegistry reg(THive::User);
    return reg.OpenKey(RootKeyPath(3), false) ? reg.ReadInteger(u"Visible"_s, -1) : -1;
}

} // namespace

class TestCameraView : public QObject {
    Q_OBJECT
private slots:
    // Page size 1 is what produces the 320 by 240 values checked below.
    void pageIsWrittenLineForLine() {
        const QByteArray text = TFormIPCamera::PageText(SampleAccess(), 1);
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 29); // 28 lines, each ended
        QVERIFY(lines.last().isEmpty());
        QCOMPARE(lines[0],
                 QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
                            "\"http://www.w3.org/TR/html4/frameset.dtd\">"));
        QCOMPARE(lines[3], QByteArray("\t   <object class=\"activex\""));
        QCOMPARE(lines[4], QByteArray("            classid=\"clsid:ABCD-1234\""));
        QCOMPARE(lines[6], QByteArray("            width=\"320\""));
        QCOMPARE(lines[7], QByteArray("            height=\"240\""));
        QCOMPARE(lines[8], QByteArray("            codebase=\"classes/CamView.cab\">"));
        QCOMPARE(lines[9],
                 QByteArray("      <PARAM NAME=\"MediaURL\" VALUE=\"rtsp://192.168.1.20:554"
                            "/h264/1/media.amp?resolution=320x240\" />"));
        QCOMPARE(lines[14], QByteArray("      <PARAM NAME=\"MediaUsername\" VALUE=\"admin\"  />"));
        QCOMPARE(lines[15], QByteArray("      <PARAM NAME=\"MediaPassword\" VALUE=\"tajne\"  />"));
        QCOMPARE(lines[17], QByteArray("      <PARAM NAME=\"AutoStart\" VALUE=\"1\">"));
        QCOMPARE(lines[22], QByteArray("      <PARAM NAME=\"NetworkTimeout\" VALUE=\"15000\" />"));
        QCOMPARE(lines[25], QByteArray("    </object>"));
        QCOMPARE(lines[26], QByteArray("  </BODY>"));
        QCOMPARE(lines[27], QByteArray("</HTML>"));
    }

    // The client size is always the stream size plus 21 by 34. For example, 160x120 becomes
    // 181x154 and 640x480 becomes 661x514.
    void windowSizes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QByteArray>("resolution");
        QTest::newRow("0") << 0 << QSize(181, 154) << QByteArray("resolution=160x120");
        QTest::newRow("1") << 1 << QSize(341, 274) << QByteArray("resolution=320x240");
        QTest::newRow("2") << 2 << QSize(661, 514) << QByteArray("resolution=640x480");
    }
    void windowSizes() {
        QFETCH(int, size);
        TTestEnv env;
        TMenuHost host;
        TCamera view(&host.menu);
        view.ReceiveMessage(IPState(true, SampleAccess()));
        view.ZobrazKameru->trigger();
        QVERIFY(view.Window && view.Window->isVisible());
        // Moving the slider is followed by an explicit BuildPage, so the size and the page file
        // both belong to the new value.
        view.Window->tbVelikost->setValue(size);
        view.Window->BuildPage();
        QTEST(view.Window->size(), "client");
        QFile page(TFormIPCamera::PageFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        QFETCH(QByteArray, resolution);
        QVERIFY(page.readAll().contains(resolution));
        // The page names the password: it is the user's alone.
        QCOMPARE(page.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // The page is rebuilt only when the login changes.
    void onlyANewLoginRebuildsThePage() {
        TTestEnv env;
        TMenuHost host;
        TCamera view(&host.menu);
        view.ReceiveMessage(IPState(true, SampleAccess()));
        view.ShowIPWindow();
        const int builds = view.Window->PageBuilds;
        QVERIFY(builds >= 1);
        TCameraAccess a = SampleAccess();
        a.RtspPort = u"8554"_s;
        // Only the port differs here: the build count stays the same and the view even keeps its
        // old access with port 554.
        view.ReceiveMessage(IPState(true, a));
        QCOMPARE(view.Window->PageBuilds, builds);
        QCOMPARE(view.Access.RtspPort, u"554"_s);
        a.Password = u"nove"_s;
        // A new password counts as a new login: there is one more build, and the window now takes
        // the port 8554 that came along with it.
        view.ReceiveMessage(IPState(true, a));
        QCOMPARE(view.Window->PageBuilds, builds + 1);
        QCOMPARE(view.Window->Access.RtspPort, u"8554"_s);
    }

    void menuItem_data() {
        QTest::addColumn<bool>("station");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("item");
        QTest::newRow("server, IP camera") << false << 0 << true;
        QTest::newRow("station, IP camera") << true << 0 << true;
        QTest::newRow("server, local camera") << false << 1 << true;
        QTest::newRow("station, local camera") << true << 1 << false;
    }
    // IsStation and ShowCapture are replaced by lambdas, so the test chooses the side and counts
    // requests to the capture program. Only the row with a station and a local camera has no menu
    // item.
    void menuItem() {
        QFETCH(bool, station);
        QFETCH(int, type);
        TTestEnv env;
        TMenuHost host;
        TCamera view(&host.menu);
        view.IsStation = [station] { return station; };
        int shows = 0;
        view.ShowCapture = [&shows] { ++shows; };
        // An unavailable camera still adds its item, but the item stays disabled until a state
        // with the camera available arrives.
        view.ReceiveMessage(StationMessage::CameraState(type, false, u"Vstup"_s, {}));
        QTEST(view.HasMenuItem(), "item");
        if (view.HasMenuItem()) {
            QCOMPARE(host.Items().indexOf(u"Vstup"_s), 2);
            QVERIFY(!view.ZobrazKameru->isEnabled());
        }
        // Available: the action works; for a local camera it asks the capture program.
        QByteArray available = type == 0 ? IPState(true, SampleAccess(), u"Vstup"_s)
                                         : StationMessage::CameraState(1, true, u"Vstup"_s);
        view.ReceiveMessage(available);
        QVERIFY(view.ZobrazKameru->isEnabled());
        view.ZobrazKameru->trigger();
        // A local camera only asks the capture program once and opens no window; an IP camera
        // opens a window instead.
        QCOMPARE(shows, type == 1 ? 1 : 0);
        QCOMPARE(view.Window != nullptr, type == 0);
        // "No camera" removes the item; the camera's return brings it back.
        view.ReceiveMessage(StationMessage::NoCamera());
        QVERIFY(!view.HasMenuItem());
        QCOMPARE(host.Items().size(), 4);
        view.ReceiveMessage(available);
        QTEST(view.HasMenuItem(), "item");
    }

    // Visible records whether the user left the window open. A window that was only hidden because
    // the camera went away still counts as open.
    void visibleSurvivesARestartOnlyWhenOpen() {
        TTestEnv env;
        {
            TMenuHost host;
            TCamera view(&host.menu);
            QVERIFY(!view.Visible);
            view.ReceiveMessage(IPState(true, SampleAccess()));
            view.ZobrazKameru->trigger();
            view.Window->tbVelikost->setValue(0);
            view.Window->move(40, 50);
            // The camera goes away: the window hides, and will come back.
            view.ReceiveMessage(IPState(false, SampleAccess()));
            QVERIFY(!view.Window->isVisible());
            QVERIFY(view.Visible);
            // SaveState is called inside the scope, so the stored values are in place before the
            // next view is constructed.
            view.SaveState();
        }
        QCOMPARE(StoredVisible(), 1);
        {
            TMenuHost host;
            TCamera view(&host.menu);
            QVERIFY(view.Visible);
            view.ReceiveMessage(IPState(true, SampleAccess()));
            QVERIFY(view.Window && view.Window->isVisible()); // reopened by itself
            QCOMPARE(view.Window->tbVelikost->value(), 0);
            QCOMPARE(view.Window->pos(), QPoint(40, 50));
            // Closing the window by hand clears Visible. After the save, the third view opens no
            // window even though the camera is available.
            view.Window->close();
            QVERIFY(!view.Visible);
            view.SaveState();
        }
        QCOMPARE(StoredVisible(), 0);
        TMenuHost host;
        TCamera view(&host.menu);
        view.ReceiveMessage(IPState(true, SampleAccess()));
        QVERIFY(!view.Window);
    }

    // A stream that cannot be opened, or no video back end at all, leaves a clear text in the
    // window; the program goes on.
    void streamThatCannotBeOpenedShowsAText() {
        TTestEnv env;
        // Listening and then closing at once yields a port on localhost where nothing listens, so
        // the stream cannot connect.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        TCameraAccess a = SampleAccess();
        a.IPAddress = u"127.0.0.1"_s;
        a.RtspPort = QString::number(closed.serverPort());
        closed.close();
        TMenuHost host;
        TCamera view(&host.menu);
        view.ReceiveMessage(IPState(true, a));
        view.ShowIPWindow();
        // The wait is long, up to twenty seconds, because the failure only shows once the stream
        // attempt gives up.
        QVERIFY(QTest::qWaitFor(
            [&] { return view.Window->Message->text().startsWith(u"Obraz kamery nelze"_s); },
            20000));
        QVERIFY(view.Window->Message->isVisible());
        QVERIFY(!view.Window->Message->text().contains(u"tajne"_s));
        // Without any RTSP port the camera has not named its stream yet.
        a.Password = u"jine"_s;
        a.RtspPort.clear();
        view.ReceiveMessage(IPState(true, a));
        QCOMPARE(view.Window->Message->text(), u"Kamera zatím nesdělila adresu svého obrazu."_s);
    }

    // A station that the server does not let see the camera gets the block without the login:
    // its view says so instead of trying a stream. The server's own view with a camera that has
    // no login, and a station with the login, open the stream.
    void viewWithoutTheLogin_data() {
        QTest::addColumn<bool>("station");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("serverOnly");
        QTest::newRow("station without the login") << true << false << true;
        QTest::newRow("station with the login") << true << true << false;
        QTest::newRow("server, camera without a login") << false << false << false;
    }
    void viewWithoutTheLogin() {
        QFETCH(bool, station);
        QFETCH(bool, login);
        QFETCH(bool, serverOnly);
        TTestEnv env;
        // The variable is set only around the trigger and removed right after, so the window is
        // built without a back end and later tests keep the default.
        qputenv("QT_MEDIA_BACKEND", "none");
        TCameraAccess a = SampleAccess();
        if (!login) {
            a.User.clear();
            a.Password.clear();
        }
        TMenuHost host;
        TCamera view(&host.menu);
        view.IsStation = [station] { return station; };
        view.ReceiveMessage(IPState(true, a));
        QVERIFY(view.ZobrazKameru->isEnabled());
        view.ZobrazKameru->trigger();
        qunsetenv("QT_MEDIA_BACKEND");
        QVERIFY(view.Window);
        const QString text = view.Window->Message->text();
        // Only a station whose block came without the login gets the server-only text. The other
        // two rows try the stream and so hit the missing player.
        QCOMPARE(text == u"Kamera je dostupná jen na serveru"_s, serverOnly);
        if (!serverOnly)
            QCOMPARE(text, u"Obraz kamery nelze zobrazit: chybí přehrávač videa."_s);
    }

    void noVideoBackEnd() {
        TTestEnv env;
        qputenv("QT_MEDIA_BACKEND", "none");
        TMenuHost host;
        TCamera view(&host.menu);
        view.ReceiveMessage(IPState(true, SampleAccess()));
        view.ShowIPWindow();
        qunsetenv("QT_MEDIA_BACKEND");
        QCOMPARE(view.Window->Message->text(),
                 u"Obraz kamery nelze zobrazit: chybí přehrávač videa."_s);
    }

    // The fixture stores a camera with IP values and pan settings, so the page starts on the IP
    // side with those values loaded.
    void setupPageSwitchesTheCameraType() {
        TCameraFixture f([](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, u"10.0.0.5"_s);
            reg.WriteString(u"Password"_s, u"tajne"_s);
            reg.WriteInteger(u"PanMotion"_s, 1);
            reg.WriteInteger(u"PanTime"_s, 20);
        });
        TCameraNode* camera = f.Camera();
        auto open = [&] {
            auto page = std::make_unique<TSetupCamera>();
            page->Node = camera;
            TRegistry reg;
            camera->OpenKey(reg);
            page->LoadValues(reg);
            page->show();
            return page;
        };
        auto page = open();
        QCOMPARE(page->IPAddress->text(), u"10.0.0.5"_s);
        QCOMPARE(page->LPan->text(), u"20 s"_s);
        QVERIFY(page->IPCameraSettings->isVisible());
        QVERIFY(!page->USBCameraSettingsInfo->isVisible());
        // The camera has not reported pan-and-tilt: the red text, no pan controls.
        QVERIFY(page->NoPan->isVisible());
        QVERIFY(!page->PanelPan->isVisible());
        // This report from the node, with true as its last argument, brings up the pan controls
        // without reopening the page. The instructions label stays visible only while pan motion
        // is off.
        camera->AnswerReceived({}, {}, true);
        QVERIFY(page->PanelPan->isVisible());
        QVERIFY(page->LNavod->isVisible());
        page->PanMotion->click();
        QVERIFY(!page->LNavod->isVisible());

        page->USBType->click();
        QVERIFY(!page->IPCameraSettings->isVisible());
        QVERIFY(page->USBCameraSettingsInfo->isVisible());
        {
            TRegistry reg;
            camera->OpenKey(reg);
            // Saving as the USB type drops every IP-only value from the key and leaves only the
            // type.
            page->SaveValues(reg);
            for (const QString& name : {u"IPAddress"_s, u"User"_s, u"Password"_s, u"PanMotion"_s,
                                        u"PanTime"_s, u"PauseTime"_s})
                QVERIFY2(!reg.ValueExists(name), qPrintable(name));
            QCOMPARE(reg.ReadInteger(u"CameraType"_s), 1);
        }
        QCOMPARE(camera->CameraType, 1); // applied at once
        page = open();
        // Once the IP values are gone, switching back shows the defaults: an empty address, user
        // admin, the default password, pan off, 3 s and 2 s.
        page->IPType->click();
        QCOMPARE(page->IPAddress->text(), QString());
        QCOMPARE(page->User->text(), u"admin"_s);
        QCOMPARE(page->Password->text(), u"tobmesk"_s);
        QVERIFY(!page->PanMotion->isChecked());
        QCOMPARE(page->LPan->text(), u"3 s"_s);
        QCOMPARE(page->LPauseTime->text(), u"2 s"_s);
        page->User->setText(u"x"_s);
        // The defaults button puts back the default user that was just overwritten.
        page->BtDefault->click();
        QCOMPARE(page->User->text(), u"admin"_s);
        // The page goes before the node; the node's later report reaches nobody.
        page.reset();
        camera->AnswerFailed(u"Timeout"_s);
    }
};

QTEST_MAIN(TestCameraView)
#include "tst_cameraview.moc"
