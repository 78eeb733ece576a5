// The capture program itself, driven over the program message bus as the main program drives
// it: ping, show, capture and close; photos in its folder; its settings file; one program per
// folder. Runs the real program with the test-pattern source.

#include "kamera/jpegcodec.h"
#include "link/messagebus.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using TMessage = QPair<quint32, quint32>;

// The main program's side of the bus: sends requests, collects what comes back.
class TMainSide : public QObject {
public:
    TMainSide() {
        Ok = Bus.Register();
        connect(&Bus, &TMessageBus::Received, this, [this](quint32 first, quint32 sender) {
            Got.append({first, sender});
        });
    }
    // Waits until a message with that first parameter arrived; returns its sender (0: none).
    quint32 WaitFor(quint32 first, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const TMessage& m : std::as_const(Got))
                if (m.first == first)
                    return m.second;
            QTest::qWait(5);
        }
        return 0;
    }
    TMessageBus Bus;
    QList<TMessage> Got;
    bool Ok = false;
};

} // namespace

class TestKamera : public QObject {
    Q_OBJECT
private:
    QTemporaryDir Dir;
    QString Folder;

    std::unique_ptr<QProcess> Start(const QString& folder,
                                    const QString& platform = u"offscreen"_s) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
        env.insert(u"XDG_RUNTIME_DIR"_s, Dir.filePath(u"run"_s));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QString::fromLocal8Bit(qgetenv("KAMERA_EXE")),
                       {u"--folder"_s, folder, u"--source"_s, u"test"_s});
        process->waitForStarted(10000);
        return process;
    }
    // Waits until Kamera answers a ping; its window handle, 0 when it does not.
    static quint32 WaitRunning(TMainSide& main, QProcess& kamera) {
        const quint32 ping = ProgramMessage::Request(ProgramMessage::Ping);
        for (int i = 0; i < 200 && kamera.state() == QProcess::Running; ++i) {
            if (main.Bus.Broadcast(ping) > 0)
                return main.WaitFor(ProgramMessage::Answer(ping));
            QTest::qWait(50);
        }
        return 0;
    }
    static void Close(TMainSide& main, QProcess& kamera) {
        QVERIFY(main.Bus.SendRequest(ProgramMessage::CloseCapture, 0));
        QVERIFY(kamera.waitForFinished(10000));
        QCOMPARE(kamera.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kamera.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(Dir.filePath(u"run"_s)));
        QFile::setPermissions(Dir.filePath(u"run"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", Dir.filePath(u"run"_s).toLocal8Bit());
        Folder = Dir.filePath(u"Fotky"_s);
        QVERIFY(QDir().mkpath(Folder));
    }

    void answersAndPhotos() {
        TMainSide main;
        QVERIFY(main.Ok);
        auto kamera = Start(Folder);
        const quint32 window = WaitRunning(main, *kamera);
        QVERIFY(window != 0);
        // Exactly one answer to a ping, from Kamera's window.
        main.Got.clear();
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Ping, 0));
        QCOMPARE(main.WaitFor(0x90000000u), window);
        QTest::qWait(100);
        QCOMPARE(main.Got.size(), 1);

        QVERIFY(main.Bus.SendRequest(ProgramMessage::ShowCapture, 0));
        QCOMPARE(main.WaitFor(0xA0000000u), window);

        // Codes 5 and 6 are taken and ignored; so is a stray answer.
        main.Got.clear();
        QVERIFY(main.Bus.Send(window, ProgramMessage::Request(5)));
        QVERIFY(main.Bus.Send(window, ProgramMessage::Request(6)));
        QVERIFY(main.Bus.Send(window, 0xB0BC614Eu));
        QTest::qWait(200);
        QVERIFY(main.Got.isEmpty());

        const quint32 capture = ProgramMessage::Request(ProgramMessage::Capture, 12345678);
        QCOMPARE(capture, 0x30BC614Eu);
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Capture, 12345678));
        QCOMPARE(main.WaitFor(0xB0BC614Eu), window);
        QFile photo(Folder + u"/12345678.jpg"_s);
        QVERIFY(photo.open(QIODevice::ReadOnly));
        const QImage image = JpegCodec::Decode(photo.readAll());
        QCOMPARE(image.size(), QSize(640, 480));

        // Two captures one right after the other: two whole photos, two notices.
        main.Got.clear();
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Capture, 1));
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Capture, 99999999));
        QVERIFY(main.WaitFor(0xB0000001u));
        QVERIFY(main.WaitFor(0xB0000000u + 99999999u));
        for (const char* name : {"/1.jpg", "/99999999.jpg"}) {
            QFile f(Folder + QLatin1String(name));
            QVERIFY2(f.open(QIODevice::ReadOnly), name);
            QCOMPARE(JpegCodec::Decode(f.readAll()).size(), QSize(640, 480));
        }
        // No temporary files are left behind.
        QCOMPARE(QDir(Folder).entryList({u"*.jpg"_s}, QDir::Files).size(), 3);
        QCOMPARE(QDir(Folder).entryList(QDir::Files | QDir::Hidden).filter(u"jpg"_s).size(), 3);

        Close(main, *kamera);
        // It withdrew from the bus.
        QVERIFY(!main.Bus.Endpoints().contains(window));
        // The show command left the window restored, and that was stored.
        QSettings ini(Folder + u"/kamera.ini"_s, QSettings::IniFormat);
        QCOMPARE(ini.value(u"FORMULAR/State"_s).toInt(), 0);
    }

    void anUnwritableFolderAnswersWithoutPhoto() {
        // A folder below a regular file cannot be made or written, not even by root.
        QFile blocker(Dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = Dir.filePath(u"blocker/Fotky"_s);
        TMainSide main;
        auto kamera = Start(folder);
        const quint32 window = WaitRunning(main, *kamera);
        QVERIFY(window != 0);
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Capture, 12345678));
        QCOMPARE(main.WaitFor(0xB0BC614Eu), window);
        QVERIFY(!QFile::exists(folder + u"/12345678.jpg"_s));
        // Still running and answering.
        main.Got.clear();
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Ping, 0));
        QCOMPARE(main.WaitFor(0x90000000u), window);
        Close(main, *kamera);
    }

    void settingsComeBackAndChooseTheSize() {
        const QString folder = Dir.filePath(u"settings"_s);
        QVERIFY(QDir().mkpath(folder));
        {
            QSettings ini(folder + u"/kamera.ini"_s, QSettings::IniFormat);
            ini.setValue(u"COMMON/VideoDevice"_s, 0);
            ini.setValue(u"FORMULAR/Left"_s, 33);
            ini.setValue(u"FORMULAR/Top"_s, 44);
            ini.setValue(u"FORMULAR/State"_s, 0);
            ini.setValue(u"DEVICE/Testovací obrazec/Size"_s, u"320 x 240"_s);
            ini.setValue(u"DEVICE/Testovací obrazec/FrameRate"_s, 10);
        }
        TMainSide main;
        auto kamera = Start(folder);
        QVERIFY(WaitRunning(main, *kamera) != 0);
        QVERIFY(main.Bus.SendRequest(ProgramMessage::Capture, 7));
        QVERIFY(main.WaitFor(0xB0000007u));
        QFile photo(folder + u"/7.jpg"_s);
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QCOMPARE(JpegCodec::Decode(photo.readAll()).size(), QSize(320, 240));
        Close(main, *kamera);
        QSettings ini(folder + u"/kamera.ini"_s, QSettings::IniFormat);
        QCOMPARE(ini.value(u"COMMON/VideoDevice"_s).toInt(), 0);
        QCOMPARE(ini.value(u"FORMULAR/Left"_s).toInt(), 33);
        QCOMPARE(ini.value(u"FORMULAR/Top"_s).toInt(), 44);
        QCOMPARE(ini.value(u"FORMULAR/State"_s).toInt(), 0);
        QVERIFY(ini.value(u"FORMULAR/Width"_s).toInt() >= 344);
        QVERIFY(ini.value(u"FORMULAR/Height"_s).toInt() >= 357);
        QCOMPARE(ini.value(u"DEVICE/Testovací obrazec/Size"_s).toString(), u"320 x 240"_s);
        QCOMPARE(ini.value(u"DEVICE/Testovací obrazec/FrameRate"_s).toDouble(), 10.0);
    }

    void aDamagedSettingsFileGivesTheDefaults() {
        const QString folder = Dir.filePath(u"damaged"_s);
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + u"/kamera.ini"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\xFF[FORMULAR\nState=\x01zz\nWidth=-8\n", 31));
        f.close();
        TMainSide main;
        auto kamera = Start(folder);
        QVERIFY(WaitRunning(main, *kamera) != 0);
        Close(main, *kamera);
        // Started minimized (the default), and it wrote a sound file at the close.
        QSettings ini(folder + u"/kamera.ini"_s, QSettings::IniFormat);
        QCOMPARE(ini.status(), QSettings::NoError);
        QCOMPARE(ini.value(u"FORMULAR/State"_s).toInt(), 1);
        QCOMPARE(ini.value(u"COMMON/VideoDevice"_s).toInt(), 0);
    }

    void aSecondStartHandsOverToTheFirst() {
        const QString folder = Dir.filePath(u"twice"_s);
        QVERIFY(QDir().mkpath(folder));
        TMainSide main;
        auto first = Start(folder);
        const quint32 window = WaitRunning(main, *first);
        QVERIFY(window != 0);
        auto second = Start(folder);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        // Only the first is on the bus; it was brought up (no longer minimized).
        QTRY_COMPARE(main.Bus.Endpoints().size(), 2); // the first and this test
        Close(main, *first);
        QSettings ini(folder + u"/kamera.ini"_s, QSettings::IniFormat);
        QCOMPARE(ini.value(u"FORMULAR/State"_s).toInt(), 0);
    }
};

QTEST_MAIN(TestKamera)
#include "tst_kamera.moc"
