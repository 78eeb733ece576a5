// The camera node against a small HTTP camera: its settings and state message, the watchdog,
// the pictures and the pan cycle.
#include "camerafixture.h"
#include "testcamera.h"

#include "cameras/camerahttp.h"
#include "cameras/pancycle.h"
#include "codec/cp1250.h"

#include <QDir>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// Only the address is written, so every other camera value takes its default, including the admin
// / tobmesk login that TTestCamera expects.
std::function<void(TRegistry&)> IPCamera(const QString& address) {
    return [address](TRegistry& reg) { reg.WriteString(u"IPAddress"_s, address); };
}

// Hidden files are listed too, so a partial or temporary picture file left in the folder makes the
// comparisons fail.
QStringList PhotoFolder() {
    return QDir(ProgramFolder() + u"/Fotky"_s).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestCameraNode : public QObject {
    Q_OBJECT
private slots:
    // The block is six fields of 51 bytes each, 306 in all; each field holds a length byte
    // followed by at most 50 bytes of text.
    void accessBlockHasSixFieldsOf51Bytes() {
        TCameraAccess a;
        a.IPAddress = u"kamera.local"_s;
        a.Password = QString(60, u'x');
        a.ActiveXClassID = u"Č"_s;
        const QByteArray block = a.ToBlock();
        QCOMPARE(block.size(), 306);
        // "kamera.local" has 12 characters, hence the length byte 0x0C.
        QCOMPARE(block.mid(0, 13), QByteArray("\x0Ckamera.local"));
        // The second field, at offset 51, holds the default user name.
        QCOMPARE(block.mid(51, 6), QByteArray("\x05"
                                              "admin"));
        // The password field starts at offset 102, and its 60 characters are stored as 50.
        QCOMPARE(int(quint8(block[102])), 50); // cut to 50
        // The fourth field, at offset 153, is stored in CP1250, where Č takes one byte, and
        // FromBlock decodes it back.
        QCOMPARE(block.mid(153, 2), QByteArray("\x01") + Cp1250::Encode(u"Č"_s));
        // The fifth field, at offset 204, is empty, so its length byte is 0.
        QCOMPARE(block[204], '\0');
        const TCameraAccess back = TCameraAccess::FromBlock(block);
        QCOMPARE(back.Password, QString(50, u'x'));
        QCOMPARE(back.ActiveXClassID, u"Č"_s);
        // A damaged block reads as far as its bytes go.
        QByteArray damaged = block.left(60);
        damaged[51] = char(200);
        QCOMPARE(TCameraAccess::FromBlock(damaged).User, QString::fromLatin1(block.mid(52, 8)));
        QCOMPARE(TCameraAccess::FromBlock(damaged).RtspPort, QString());
    }

    // The state message is "*pH", then bytes that depend on the camera type and connection, then a
    // line feed with the caption, then the access block once the camera is connected.
    void stateMessageInBothForms() {
        TCameraFixture f([](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, u"10.0.0.9"_s);
            reg.WriteString(u"Password"_s, u"tajne"_s);
        });
        TCameraNode* c = f.Camera();
        QVERIFY(c);
        // Not connected: type, "0", the caption; no block.
        QCOMPARE(c->CameraState(true), QByteArray("*pH0000\x0AKamera 001"));
        // A received answer sets the connection digit to 1 and adds the 306-byte access block.
        c->AnswerReceived(u"Cam"_s, u"1.0"_s, false);
        QByteArray expected("*pH0001\x0AKamera 001");
        expected += c->Access.ToBlock();
        QCOMPARE(c->CameraState(true), expected);
        // 6 + 1 + 11 + 306: the six leading bytes, the connection digit, the line feed with the
        // 10-character caption, and the block.
        QCOMPARE(c->CameraState(true).size(), 6 + 1 + 11 + 306);
        // With the login included, the password travels as plain text in the block.
        QVERIFY(c->CameraState(true).contains("tajne"));
        // Without the login: the same layout, the address kept, user name and password blank.
        const QByteArray blank = c->CameraState(false);
        QCOMPARE(blank.size(), expected.size());
        const TCameraAccess seen = TCameraAccess::FromBlock(blank.mid(blank.size() - 306));
        QCOMPARE(seen.IPAddress, u"10.0.0.9"_s);
        QCOMPARE(seen.User, QString());
        QCOMPARE(seen.Password, QString());
        // A local camera: never a block.
        TRegistry reg;
        // The camera's own key is rewritten and reloaded; Load distributes a fresh state message,
        // which is read from the last captured text.
        QVERIFY(c->OpenKey(reg));
        reg.WriteInteger(u"CameraType"_s, 1);
        c->Load(reg);
        QCOMPARE(f.Texts.last(), QByteArray("*pH0011\x0AKamera 001"));
        // Without a camera.
        f.Tree->RemoveNode(c, true);
        QCOMPARE(f.Texts.last(), QByteArray("*pH002"));
        f.Ports->SendStates();
        QCOMPARE(f.Texts.last(), QByteArray("*pH002"));
    }

    // Out-of-range values are clamped: PanTime 500 becomes 100, PauseTime -4 becomes 0, and the
    // unknown CameraType 7 becomes 0.
    void loadKeepsValuesInRange() {
        TCameraFixture f([](TRegistry& reg) {
            reg.WriteInteger(u"PanTime"_s, 500);
            reg.WriteInteger(u"PauseTime"_s, -4);
            reg.WriteInteger(u"CameraType"_s, 7);
            reg.WriteInteger(u"TakePicture"_s, 0);
        });
        TCameraNode* c = f.Camera();
        QCOMPARE(c->PanTime, 100);
        QCOMPARE(c->PauseTime, 0);
        QCOMPARE(c->CameraType, 0);
        QCOMPARE(c->TakePicture, false);
        QCOMPARE(c->Access.User, u"admin"_s);
        QCOMPARE(c->Access.Password, u"tobmesk"_s);
    }

    // As the rows show, PTZ is only seen for a lowercase "yes", CabFile is built from ActiveX.ID
    // even when that is empty, the first of two equal keys wins, and malformed lines are skipped.
    void readAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("pan");
        QTest::addColumn<QString>("cab");
        QTest::addColumn<QString>("port");
        QTest::newRow("yes") << QByteArray("Properties.PTZ.ShowPTZSetting=yes\nActiveX.ID=V\n"
                                           "Network.RTSP.Port=554")
                             << true << u"classes/V.cab"_s << u"554"_s;
        QTest::newRow("YES in capitals") << QByteArray("Properties.PTZ.ShowPTZSetting=YES\r\n")
                                         << false << u"classes/.cab"_s << QString();
        QTest::newRow("crlf, first wins")
            << QByteArray("ActiveX.ID=A\r\nActiveX.ID=B\r\nProperties.PTZ.ShowPTZSetting=yes\r\n")
            << true << u"classes/A.cab"_s << QString();
        QTest::newRow("garbage") << QByteArray("\x01=\x02\n=yes\nno equals\n") << false
                                 << u"classes/.cab"_s << QString();
    }
    void readAnswer() {
        QFETCH(QByteArray, body);
        const TCameraNode::TAnswer a = TCameraNode::ReadAnswer(body);
        QTEST(a.PanTilt, "pan");
        QTEST(a.CabFile, "cab");
        QTEST(a.RtspPort, "port");
    }

    // State 2 means connected and 1 means not. The error is the status code with its reason, or
    // "Timeout" both for a hanging request and for a refused connection.
    void watchdog_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        QTest::newRow("answers") << u"tobmesk"_s << 200 << false << false << 2 << QString();
        QTest::newRow("wrong password")
            << u"jine"_s << 200 << false << false << 1 << u"401 Unauthorized"_s;
        QTest::newRow("server error")
            << u"tobmesk"_s << 500 << false << false << 1 << u"500 Broken"_s;
        QTest::newRow("hangs") << u"tobmesk"_s << 200 << true << false << 1 << u"Timeout"_s;
        QTest::newRow("refused") << u"tobmesk"_s << 200 << false << true << 1 << u"Timeout"_s;
    }
    void watchdog() {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(bool, hang);
        QFETCH(bool, closed);
        TTestCamera camera;
        camera.Routes["/param.cgi"].Status = status;
        camera.Routes["/param.cgi"].Reason = status == 200 ? "OK" : "Broken";
        camera.Routes["/param.cgi"].Hang = hang;
        const QString address = camera.Address();
        // The port is read before closing, so the camera gets an address that refuses connections.
        if (closed)
            camera.Close();
        TCameraFixture f([&](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, address);
            reg.WriteString(u"Password"_s, password);
        });
        TCameraNode* c = f.Camera();
        // A 300 ms timeout keeps the hanging and refused rows short.
        c->Http().TimeoutMs = 300;
        QCOMPARE(c->ConnectState, 1);
        // The first watchdog request goes out on tick 31, so 31 ticks send exactly one.
        f.Tick(31);
        QCOMPARE(c->SentCount, 1);
        QVERIFY(c->WatchdogRunning());
        // The HTTP request finishes in the event loop, which qWaitFor keeps running.
        QVERIFY(QTest::qWaitFor([&] { return !c->WatchdogRunning(); }, 5000));
        QTEST(c->ConnectState, "state");
        QTEST(c->ErrorText, "error");
        if (c->ConnectState == 2) {
            QCOMPARE(camera.Requests.size(), 1);
            // A single request asks for all six parameters of the answer body in one group list.
            QCOMPARE(camera.Requests[0].Target,
                     QByteArray("/param.cgi?action=list&group=Brand.ProdShortName,"
                                "Properties.Firmware.Version,ActiveX.ClassID,ActiveX.ID,"
                                "Network.RTSP.Port,Properties.PTZ.ShowPTZSetting"));
            QCOMPARE(c->ReceivedCount, 1);
            QCOMPARE(c->VersionText, u"1.2.3"_s);
            QCOMPARE(c->RowsText, u"TestCam"_s);
            QCOMPARE(c->Access.ActiveXClassID, u"ABCD-1234"_s);
            QCOMPARE(c->Access.CabFile, u"classes/CamView.cab"_s);
            QCOMPARE(c->Access.RtspPort, u"554"_s);
            QVERIFY(c->PtzAvailable);
            // On success the state message carries value 1 and the access block; on failure it
            // carries 0 and no body.
            QCOMPARE(f.States().last().Value, quint8(1));
            QCOMPARE(f.States().last().Body, c->Access.ToBlock());
        } else {
            QVERIFY(!c->PtzAvailable);
            QCOMPARE(f.States().last().Value, quint8(0));
            QVERIFY(f.States().last().Body.isEmpty());
        }
    }

    // A camera that stops answering is not connected ten seconds after its last answer, with
    // one watchdog hanging meanwhile; it is back with its next answer.
    void silentCameraTurnsNotConnectedAndBack() {
        TTestCamera camera;
        TCameraFixture f(IPCamera(camera.Address()));
        TCameraNode* c = f.Camera();
        c->Http().TimeoutMs = 3000;
        QVERIFY(f.TickUntil([&] { return c->ConnectState == 2; }));
        // LastAnswer holds the tick count at the last answer, so the difference below counts the
        // ticks until the camera is seen as lost.
        const int answered = c->LastAnswer;
        camera.Routes["/param.cgi"].Hang = true;
        const int before = camera.Count("/param.cgi");
        // The 3000 ms timeout outlasts the roughly 101 ticks, so the first hanging watchdog is
        // still open when the state turns 1, and the count shows that no second request was sent.
        QVERIFY(f.TickUntil([&] { return c->ConnectState == 1; }, 200));
        QCOMPARE(c->Ticks - answered, 101);
        QCOMPARE(camera.Count("/param.cgi"), before + 1); // no second watchdog meanwhile
        QCOMPARE(f.States().last().Value, quint8(0));
        // The hanging request is given up; the camera answers the next one.
        camera.Routes["/param.cgi"].Hang = false;
        // Lifting Hang does not help the open request; it still times out, which leaves "Timeout",
        // and the next watchdog then gets an answer.
        QVERIFY(QTest::qWaitFor([&] { return !c->WatchdogRunning(); }, 5000));
        QCOMPARE(c->ErrorText, u"Timeout"_s);
        QVERIFY(f.TickUntil([&] { return c->ConnectState == 2; }, 100));
        QCOMPARE(f.States().last().Value, quint8(1));
    }

    // With an empty address no watchdog or picture request is ever made, and the state stays at 1.
    void emptyAddressMakesNoRequest() {
        TCameraFixture f([](TRegistry&) {});
        TCameraNode* c = f.Camera();
        f.Tick(120);
        QCOMPARE(c->SentCount, 0);
        QVERIFY(!c->WatchdogRunning());
        c->TakePhoto(4711);
        QCOMPARE(c->PicturesRunning(), 0);
        QCOMPARE(c->ConnectState, 1);
        // Connected without an address still is not "available" to the operators.
        c->AnswerReceived({}, {}, false);
        QCOMPARE(f.States().last().Value, quint8(0));
    }

    void pictureIsWrittenWhole() {
        TTestCamera camera;
        camera.Routes["/image.cgi"].Body = TTestCamera::Picture(7);
        TCameraFixture f(IPCamera(camera.Address()));
        // The picture id names the file, and the request asks for CIF resolution.
        f.Camera()->TakePhoto(12345678);
        const QString file = TCameraNode::PhotoFile(12345678);
        QCOMPARE(file, ProgramFolder() + u"/Fotky/12345678.jpg"_s);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(file); }, 5000));
        QFile f2(file);
        QVERIFY(f2.open(QIODevice::ReadOnly));
        QCOMPARE(f2.readAll(), TTestCamera::Picture(7));
        QCOMPARE(camera.Requests.last().Target, QByteArray("/image.cgi?resolution=cif"));
        // Only the finished file is in the folder, with no temporary copy left beside it.
        QCOMPARE(PhotoFolder(), QStringList{u"12345678.jpg"_s});
    }

    // Each row gives one way a picture can fail: 404, a wrong password (401), a body cut in half,
    // or no answer within 300 ms.
    void failedPictureLeavesNoFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<QString>("password");
        QTest::newRow("not found") << 404 << false << false << u"tobmesk"_s;
        QTest::newRow("unauthorized") << 200 << false << false << u"spatne"_s;
        QTest::newRow("cut short") << 200 << false << true << u"tobmesk"_s;
        QTest::newRow("times out") << 200 << true << false << u"tobmesk"_s;
    }
    void failedPictureLeavesNoFile() {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(bool, hang);
        QFETCH(bool, cutShort);
        TTestCamera camera;
        TTestCamera::TRoute& route = camera.Routes["/image.cgi"];
        route.Status = status;
        route.Hang = hang;
        route.CutShort = cutShort;
        TCameraFixture f([&](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, camera.Address());
            reg.WriteString(u"Password"_s, password);
        });
        TCameraNode* c = f.Camera();
        c->Http().TimeoutMs = 300;
        c->TakePhoto(99);
        QCOMPARE(c->PicturesRunning(), 1);
        QVERIFY(QTest::qWaitFor([&] { return c->PicturesRunning() == 0; }, 5000));
        // Waiting for the global thread pool makes sure any work still writing in the background
        // has finished before the folder is listed.
        QThreadPool::globalInstance()->waitForDone();
        // A failed picture is asked for once and is not retried.
        QCOMPARE(camera.Count("/image.cgi"), 1);
        QCOMPARE(PhotoFolder(), QStringList());
    }

    // Six requests are made while each answer is held for 400 ms: only five run at once, and the
    // sixth is dropped rather than queued, as the extra 200 ms wait and the missing sixth file
    // show.
    void atMostFivePicturesInFlight() {
        TTestCamera camera;
        camera.Routes["/image.cgi"].DelayMs = 400;
        TCameraFixture f(IPCamera(camera.Address()));
        TCameraNode* c = f.Camera();
        for (int id = 1; id <= 6; ++id)
            f.Cameras()->TakePhotos(id);
        QCOMPARE(c->PicturesRunning(), 5);
        QVERIFY(QTest::qWaitFor([&] { return PhotoFolder().size() == 5; }, 5000));
        QTest::qWait(200);
        QCOMPARE(camera.Count("/image.cgi"), 5);
        QVERIFY(!QFile::exists(TCameraNode::PhotoFile(6)));
        // Pictures off: nothing is asked.
        c->TakePicture = false;
        c->TakePhoto(7);
        QCOMPARE(c->PicturesRunning(), 0);
    }

    // Each entry is "milliseconds command", and the pause is always 2 s. In the first row the
    // camera goes home at 0 and at 5000, moves right after the 2 s pause and stops 3 s later,
    // moves left after another pause, and stops at 15300, so the leftward pass lasts 300 ms
    // longer. The 90 s row shows the same 300 ms. With a pan time of 0 it only goes home, every 3
    // s, and a cycle that cannot pan does the same.
    void panCycle_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("panTime");
        QTest::addColumn<int>("horizon");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("pan 3 s, pause 2 s")
            << true << 3 << 17300
            << QStringList{u"0 home"_s,     u"5000 home"_s,  u"7000 right"_s, u"10000 stop"_s,
                           u"12000 left"_s, u"15300 stop"_s, u"15300 home"_s, u"17300 right"_s};
        QTest::newRow("pan 0 s: home every 3 s")
            << true << 0 << 11000
            << QStringList{u"0 home"_s, u"5000 home"_s, u"8000 home"_s, u"11000 home"_s};
        QTest::newRow("pan 90 s: no pause before the move")
            << true << 90 << 217300
            << QStringList{u"0 home"_s,      u"5000 home"_s,   u"35000 right"_s, u"125000 stop"_s,
                           u"127000 left"_s, u"217300 stop"_s, u"217300 home"_s};
        QTest::newRow("cannot pan")
            << false << 3 << 8000 << QStringList{u"0 home"_s, u"5000 home"_s, u"8000 home"_s};
    }
    void panCycle() {
        QFETCH(bool, enabled);
        QFETCH(int, panTime);
        QFETCH(int, horizon);
        // The index order matches TCommand as panCyclePausesAndStopsAMovement shows: 0 home, 1
        // right, 2 left, 3 stop.
        static const char* const names[] = {"home", "right", "left", "stop"};
        TPanCycle pan;
        int now = 0;
        QStringList sent;
        pan.GetParams = [&] { return TPanCycle::TParams{enabled, panTime, 2}; };
        pan.Send = [&](TPanCycle::TCommand c) {
            sent << u"%1 %2"_s.arg(now).arg(QString::fromLatin1(names[c]));
        };
        pan.Advance(100);
        QVERIFY(sent.isEmpty()); // created suspended
        pan.Resume();
        // now is advanced before each 100 ms step, so a command is stamped with the time at the
        // end of the step that sent it.
        while (now < horizon) {
            now += 100;
            pan.Advance(100);
        }
        QTEST(sent, "sent");
    }

    // Pause freezes the cycle's clock: 3000 ms run, then 10 s paused, then the remaining 2000 ms
    // of the 5 s give home at 15000, and right follows 2 s later. Finish sends stop at once, and
    // nothing follows in the next 10 s, leaving four commands.
    void panCyclePausesAndStopsAMovement() {
        TPanCycle pan;
        int now = 0;
        QStringList sent;
        pan.GetParams = [] { return TPanCycle::TParams{true, 3, 2}; };
        pan.Send = [&](TPanCycle::TCommand c) { sent << u"%1 %2"_s.arg(now).arg(int(c)); };
        pan.Resume();
        auto run = [&](int ms) {
            for (int t = 0; t < ms; t += 100) {
                now += 100;
                pan.Advance(100);
            }
        };
        run(3000);
        pan.Pause();
        run(10000);
        QCOMPARE(sent, QStringList{u"0 0"_s});
        pan.Resume();
        run(2000); // the rest of the 5 s
        QCOMPARE(sent.last(), u"15000 0"_s);
        run(2000);
        QCOMPARE(sent.last(), u"17000 1"_s);
        QVERIFY(pan.IsMoving());
        pan.Finish();
        QCOMPARE(sent.last(), u"17000 3"_s);
        run(10000);
        QCOMPARE(sent.size(), 4);
    }

    // With PanMotion on, a 1 s pan and no pause, the cycle starts once the camera is connected.
    // Home is "move=home&speed=5", right is "5,0", left is "-5,0" and stop is "0,0".
    void panRequestsReachTheCamera() {
        TTestCamera camera;
        TCameraFixture f([&](TRegistry& reg) {
            reg.WriteString(u"IPAddress"_s, camera.Address());
            reg.WriteInteger(u"PanMotion"_s, 1);
            reg.WriteInteger(u"PanTime"_s, 1);
            reg.WriteInteger(u"PauseTime"_s, 0);
        });
        TCameraNode* c = f.Camera();
        QVERIFY(f.TickUntil([&] { return c->ConnectState == 2; }));
        QVERIFY(QTest::qWaitFor([&] { return camera.Count("/ptz.cgi") == 1; }, 3000));
        QCOMPARE(camera.Requests.last().Target, QByteArray("/ptz.cgi?move=home&speed=5"));
        QVERIFY(
            f.TickUntil([&] { return camera.Count("/ptz.cgi?continuouspantiltmove=-5,0"); }, 200));
        QVERIFY(camera.Count("/ptz.cgi?continuouspantiltmove=5,0") == 1);
        QVERIFY(camera.Count("/ptz.cgi?continuouspantiltmove=0,0") >= 1);
        // A camera that stops answering pauses the cycle.
        c->AnswerFailed(u"Timeout"_s);
        QVERIFY(!c->Pan.IsRunning());
    }

    // A local camera: the capture program is started ten seconds after the start only when it
    // has not answered, and again every ten seconds while it stays silent.
    void localCameraStartsTheCaptureProgramWhenSilent() {
        TCameraFixture f([](TRegistry& reg) { reg.WriteInteger(u"CameraType"_s, 1); });
        const QString log = f.Env.Path() + u"/started"_s;
        // The capture command comes from LOBRANA_KAMERA; here a shell appends a line to a log
        // file, so each start can be seen on disk.
        qputenv("LOBRANA_KAMERA",
                QByteArray("/bin/sh -c \"echo x >> ") + log.toLocal8Bit() + "\" --");
        TCameraNode* c = f.Camera();
        f.Tick(99);
        QCOMPARE(f.Ports->CaptureStarts, 0);
        // A local camera is still pinged on ticks 31, 62 and 93, but the capture program is
        // started only on tick 100, and then every 100 silent ticks.
        QCOMPARE(c->SentCount, 3); // pings at 31, 62, 93
        f.Tick();
        QCOMPARE(f.Ports->CaptureStarts, 1);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(log); }, 3000));
        f.Tick(99);
        QCOMPARE(f.Ports->CaptureStarts, 1);
        f.Tick();
        QCOMPARE(f.Ports->CaptureStarts, 2);
        // It answers: connected, and no start while it keeps answering.
        f.Cameras()->CaptureAnswered();
        QCOMPARE(c->ConnectState, 2);
        QCOMPARE(f.Texts.last(), QByteArray("*pH0011\x0AKamera 001"));
        // Answering every 50 ticks keeps the camera connected, so no further start happens.
        for (int i = 0; i < 5; ++i) {
            f.Tick(50);
            f.Cameras()->CaptureAnswered();
        }
        QCOMPARE(f.Ports->CaptureStarts, 2);
        // It falls silent: not connected after ten seconds and started again.
        f.Tick(101);
        QCOMPARE(c->ConnectState, 1);
        QCOMPARE(f.Ports->CaptureStarts, 3);
        qunsetenv("LOBRANA_KAMERA");
    }

    void answeringCaptureProgramIsNotStarted() {
        TCameraFixture f([](TRegistry& reg) { reg.WriteInteger(u"CameraType"_s, 1); });
        f.Tick(50);
        // An answer on tick 50, before the start due on tick 100, prevents every start through
        // tick 110.
        f.Cameras()->CaptureAnswered();
        f.Tick(60);
        QCOMPARE(f.Ports->CaptureStarts, 0);
        QCOMPARE(f.Camera()->ConnectState, 2);
    }
};

QTEST_MAIN(TestCameraNode)
#include "tst_cameranode.moc"
