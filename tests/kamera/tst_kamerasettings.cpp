// The settings file "kamera.ini": every value comes back as written; a missing or damaged file
// or value gives the default.

#include "kamera/kamerasettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each slot below reads or writes one kamera.ini in the shared temporary directory, so a slot's
// outcome depends only on the bytes it puts there.
class TestKameraSettings : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so every slot uses the same folder; init clears the file
    // between slots.
    QTemporaryDir Dir;
    // The screen size Load gets to centre the default window; the expected Left and Top below are
    // derived from it.
    const QSize Screen{1366, 768};
    QString Path() const { return Dir.filePath(u"kamera.ini"_s); }

private slots:
    // Runs before every slot, so a slot that writes no file starts with the missing-file case
    // rather than another slot's leftovers.
    void init() { QFile::remove(Path()); }

    void missingFileGivesTheDefaults() {
        const TKameraSettings s = TKameraSettings::Load(Path(), Screen);
        QCOMPARE(s.VideoDevice, 0);
        QCOMPARE(s.Width, 370);
        QCOMPARE(s.Height, 345);
        // (1366 - 370) / 2 = 498.
        QCOMPARE(s.Left, (1366 - 370) / 2);
        QCOMPARE(s.Top, (768 - 345) / 2); // 211: the half with the fraction dropped
        QCOMPARE(s.State, 1);
        QVERIFY(s.Devices.isEmpty());
    }

    void everySettingRoundTrips() {
        TKameraSettings s;
        s.VideoDevice = 2;
        s.Left = -5;
        s.Top = 40;
        s.Height = 512;
        s.Width = 700;
        s.State = 2;
        s.Devices.insert(
            u"USB Kamera"_s,
            {{u"Size"_s, u"1280 x 720"_s}, {u"Subtype"_s, u"MJPG"_s}, {u"FrameRate"_s, u"15"_s}});
        // This name goes in through DeviceKey, the one above as it stands; both keys must survive
        // the round trip unchanged.
        s.Devices.insert(TKameraSettings::DeviceKey(u"TV karta: BT878/video"_s),
                         {{u"Input"_s, u"Television"_s}, {u"Standard"_s, u"SECAM-DK"_s}});
        QVERIFY(s.Save(Path()));
        // Needs an equality over every field, Devices included, so any value lost or altered in
        // Save or Load fails here.
        QCOMPARE(TKameraSettings::Load(Path(), Screen), s);

        // The file is the sectioned text the table names.
        QFile f(Path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // VideoDevice must directly follow the COMMON header; the window values may appear in any
        // order, so they are checked one by one.
        QVERIFY(text.contains("[COMMON]\nVideoDevice=2\n"));
        QVERIFY(text.contains("[FORMULAR]\n"));
        for (const char* line :
             {"Left=-5\n", "Top=40\n", "Height=512\n", "Width=700\n", "State=2\n"})
            QVERIFY2(text.contains(line), line);
    }

    // Each row gives the file's bytes and the VideoDevice, Width and State that Load must return;
    // Height and Top are never valid in any row, so they are checked against fixed defaults.
    void damagedValuesGiveTheirDefaults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("state");
        QTest::newRow("empty") << QByteArray() << 0 << 370 << 1;
        QTest::newRow("binary garbage")
            << QByteArray("\x00\xFF\x13[[[=\n\x01\x02", 11) << 0 << 370 << 1;
        QTest::newRow("words for numbers")
            << QByteArray("[COMMON]\nVideoDevice=abc\n[FORMULAR]\nWidth=wide\nState=x\n") << 0
            << 370 << 1;
        QTest::newRow("out of range")
            << QByteArray("[COMMON]\nVideoDevice=-3\n[FORMULAR]\nWidth=0\nState=7\n") << 0 << 370
            << 1;
        // Good values are kept while the empty Height falls back alone, so values are judged one
        // by one; State=0 is accepted.
        QTest::newRow("half good")
            << QByteArray("[COMMON]\nVideoDevice=1\n[FORMULAR]\nWidth=800\nState=0\nHeight=\n") << 1
            << 800 << 0;
        // A file that cannot be read as sections is not taken in part.
        QTest::newRow("cut off section header")
            << QByteArray("[FORMULAR]\nWidth=640\n[COMM") << 0 << 370 << 1;
    }
    void damagedValuesGiveTheirDefaults() {
        QFETCH(QByteArray, file);
        QFETCH(int, device);
        QFETCH(int, width);
        QFETCH(int, state);
        QFile f(Path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        const TKameraSettings s = TKameraSettings::Load(Path(), Screen);
        QCOMPARE(s.VideoDevice, device);
        QCOMPARE(s.Width, width);
        QCOMPARE(s.State, state);
        // No row supplies a usable Height, so it stays 345 and Top stays (768 - 345) / 2 = 211.
        QCOMPARE(s.Height, 345);
        QCOMPARE(s.Top, 211);
    }

    void anUnwritableFolderFailsCleanly() {
        // A folder under a regular file cannot exist, not even for root.
        QFile blocker(Dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Save must return false when the folder cannot be made, not crash or write elsewhere.
        QVERIFY(!TKameraSettings().Save(Dir.filePath(u"file/kamera.ini"_s)));
    }
};

QTEST_GUILESS_MAIN(TestKameraSettings)
#include "tst_kamerasettings.moc"
