// The announcement list on a private PulseAudio server with two null sinks: the order of the
// files, one announcement at a time per card, cards at once, skipped files, channel levels and
// failures, and the generated default prompts.

#include "audio/announcer.h"
#include "audio/queuealert.h"
#include "audio/soundcard.h"
#include "audio/wavplayer.h"
#include "pulsefixture.h"
#include "tones.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The slots run in declaration order and share one PulseAudio server, the generated tone files and
// one announcer, so a test that changes the alert or a digit file has to put it back.
class TstAnnouncer : public QObject {
    Q_OBJECT
private slots:
    // The server has to be up before SoundCards::List asks Qt for devices, and both null sinks
    // have to appear as cards.
    void initTestCase();
    void sequence_data();
    void sequence();
    void callsOnOneCardQueue();
    void twoCardsPlayAtOnce();
    void leftChannelSilenced();
    void goneCardEndsOnlyItsAnnouncement();
    void defaultPromptsAudible();
    // Last: the server does not come back.
    void serverGoneEndsAnnouncement();
    // Stop returns at once when serverGoneEndsAnnouncement has already stopped the server.
    void cleanupTestCase() { Pulse.Stop(); }

private:
    QString File(const QString& name) const { return Dir.filePath(name); }
    TMultiZvuk Call(int number, int card = 0, int channel = TSoundCardSetting::BothChannels);
    // Queues the records and waits until all ended; returns "device:file" starts and
    // "device:end" ends in the order they came.
    QStringList Play(const QList<TMultiZvuk>& records, int timeoutMs = 15000);

    TPulseFixture Pulse;
    QTemporaryDir Dir;
    QList<TSoundCard> Cards;
    TQueueAlert Alert;
    TDigitFiles Digits;
    TAnnouncer Announcer;
};

void TstAnnouncer::initTestCase() {
    QVERIFY(Pulse.Start(2));
    Cards = SoundCards::List();
    QCOMPARE(Cards.size(), 2);
    QCOMPARE(Cards[0].VolumeCapability, 2);
    Alert.Name = u"AlertInviting"_s;
    Alert.Label = u"Vstoupí další"_s;
    Alert.HasNumber = true;
    Alert.Reset();
    Alert.PlayAlert = true;
    Alert.WavBefore = File(u"before.wav"_s);
    Alert.WavAfter = File(u"after.wav"_s);
    QVERIFY(WriteTone(Alert.WavBefore, 120, 880));
    QVERIFY(WriteTone(Alert.WavAfter, 120, 660, 2, 44100));
    for (int d = 0; d < 10; ++d) {
        Digits[size_t(d)] = File(u"%1.wav"_s.arg(d));
        // The digit files differ in pitch, sample rate (8000 to 26000 Hz) and depth (odd digits
        // 8-bit, even digits 16-bit), so one announcement mixes several formats.
        QVERIFY(WriteTone(Digits[size_t(d)], 80, 300 + 50 * d, 1, 8000 + 2000 * d, d % 2 ? 8 : 16));
    }
}

// The card argument indexes Cards, so it must be 0 or 1 after initTestCase.
TMultiZvuk TstAnnouncer::Call(int number, int card, int channel) {
    TSoundCardSetting setting;
    setting.Card = Cards[card];
    setting.Channel = channel;
    return BuildSequence(Alert, setting, Digits, number);
}

// The handlers are connected before anything is queued so the first FileStarted is caught. They
// are disconnected afterwards because the lambdas capture the local events list by reference.
QStringList TstAnnouncer::Play(const QList<TMultiZvuk>& records, int timeoutMs) {
    QStringList events;
    auto started =
        connect(&Announcer, &TAnnouncer::FileStarted, this, [&](int device, const QString& file) {
            // baseName drops the folder and extension, so events read like "0:before" or "1:7".
            events << u"%1:%2"_s.arg(device).arg(QFileInfo(file).baseName());
        });
    auto ended =
        connect(&Announcer, &TAnnouncer::AnnouncementEnded, this, [&](int device, bool ok) {
            events << u"%1:%2"_s.arg(device).arg(ok ? u"end"_s : u"failed"_s);
        });
    for (const TMultiZvuk& r : records)
        Announcer.QueueAnnouncement(r);
    // On timeout a marker is appended, so the comparison fails while still showing the events
    // received so far.
    if (!QTest::qWaitFor([this] { return Announcer.Count() == 0; }, timeoutMs))
        events << u"timed out"_s;
    disconnect(started);
    disconnect(ended);
    return events;
}

void TstAnnouncer::sequence_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("playNumber");
    QTest::addColumn<QString>("spoil"); // a digit file made missing or unreadable
    QTest::addColumn<QStringList>("files");
    const QStringList s105{u"before"_s, u"1"_s, u"0"_s, u"5"_s, u"after"_s};
    QTest::newRow("105") << 105 << true << QString() << s105;
    QTest::newRow("7") << 7 << true << QString() << QStringList{u"before"_s, u"7"_s, u"after"_s};
    QTest::newRow("100 has its zeros")
        << 100 << true << QString() << QStringList{u"before"_s, u"1"_s, u"0"_s, u"0"_s, u"after"_s};
    // With PlayNumber false, only the before file plays; no digits and no after file.
    QTest::newRow("number cleared") << 105 << false << QString() << QStringList{u"before"_s};
    // A missing or unreadable digit is skipped, the rest of the sequence plays and the
    // announcement still ends normally.
    QTest::newRow("0 missing") << 105 << true << u"missing"_s
                               << QStringList{u"before"_s, u"1"_s, u"5"_s, u"after"_s};
    QTest::newRow("0 unreadable") << 105 << true << u"garbage"_s
                                  << QStringList{u"before"_s, u"1"_s, u"5"_s, u"after"_s};
}

void TstAnnouncer::sequence() {
    QFETCH(int, number);
    QFETCH(bool, playNumber);
    QFETCH(QString, spoil);
    QFETCH(QStringList, files);
    const QString zero = Digits[0];
    if (spoil == u"missing"_s)
        QFile::remove(zero);
    if (spoil == u"garbage"_s) {
        QFile f(zero);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes a short, truncated header so the file exists but is not a playable WAV.
        f.write("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0", 20);
    }
    Alert.PlayNumber = playNumber;
    const QStringList events = Play({Call(number)});
    // PlayNumber and the zero file are restored after every row, so later rows and tests get the
    // full number and a valid 0.wav.
    Alert.PlayNumber = true;
    QFile::remove(zero);
    QVERIFY(WriteTone(zero, 80, 300, 1, 8000, 16));
    QStringList expected;
    for (const QString& f : files)
        expected << u"0:"_s + f;
    expected << u"0:end"_s;
    QCOMPARE(events, expected);
}

void TstAnnouncer::callsOnOneCardQueue() {
    const QStringList events = Play({Call(105), Call(7)});
    // The second call starts only after the first call's end: one card plays one announcement at a
    // time.
    QCOMPARE(events, (QStringList{u"0:before"_s, u"0:1"_s, u"0:0"_s, u"0:5"_s, u"0:after"_s,
                                  u"0:end"_s, u"0:before"_s, u"0:7"_s, u"0:after"_s, u"0:end"_s}));
}

void TstAnnouncer::twoCardsPlayAtOnce() {
    const QStringList events = Play({Call(105, 0), Call(7, 1)});
    // The second card started before the first one ended.
    QVERIFY2(events.indexOf(u"1:before"_s) < events.indexOf(u"0:end"_s),
             qPrintable(events.join(u' ')));
    QCOMPARE(events.filter(u"1:"_s),
             (QStringList{u"1:before"_s, u"1:7"_s, u"1:after"_s, u"1:end"_s}));
    // Card 0 plays 105 as before, 1, 0, 5, after and its end, which makes six events.
    QCOMPARE(events.filter(u"0:"_s).size(), 6);
}

void TstAnnouncer::leftChannelSilenced() {
    // "Pravý kanál" on a card with separate channel volumes: the left level is 0.
    const QString tone = File(u"long.wav"_s);
    QVERIFY(WriteTone(tone, 600, 440, 1));
    TMultiZvuk z = Call(0, 0, TSoundCardSetting::RightChannel);
    QCOMPARE(z.LeftLevel, 0);
    z.Wavs.Files[0] = tone;
    const QString recorded = File(u"monitor.wav"_s);
    {
        TMonitorRecording rec(u"card1"_s, recorded);
        Play({z});
    }
    const double left = SoxRms(recorded, 1);
    const double right = SoxRms(recorded, 2);
    QVERIFY2(right > 0.05, qPrintable(u"right %1"_s.arg(right)));
    // Requiring left >= 0 also makes a sox failure, which returns -1, fail the test.
    QVERIFY2(left >= 0 && left < 0.001, qPrintable(u"left %1"_s.arg(left)));
}

void TstAnnouncer::goneCardEndsOnlyItsAnnouncement() {
    TMultiZvuk gone = Call(105);
    // An unknown device id makes this announcement fail without starting a file, while the next
    // call on the same card still plays in full.
    gone.SoundCard->DeviceId = "no-such-sink";
    const QStringList events = Play({gone, Call(7)});
    QCOMPARE(events,
             (QStringList{u"0:failed"_s, u"0:before"_s, u"0:7"_s, u"0:after"_s, u"0:end"_s}));
}

void TstAnnouncer::serverGoneEndsAnnouncement() {
    const QString tone = File(u"long.wav"_s);
    QVERIFY(WriteTone(tone, 5000, 440, 1));
    TMultiZvuk first = Call(0, 1);
    first.Wavs.Files[0] = tone;
    QSignalSpy started(&Announcer, &TAnnouncer::FileStarted);
    QSignalSpy ended(&Announcer, &TAnnouncer::AnnouncementEnded);
    Announcer.QueueAnnouncement(first);
    Announcer.QueueAnnouncement(Call(7, 1));
    // Waiting for the first file makes the server stop in the middle of an announcement while a
    // second one is still queued.
    QTRY_COMPARE(started.size(), 1);
    Pulse.Stop();
    // Both end long before the five seconds of the first file: nothing waits for the server.
    QTRY_COMPARE_WITH_TIMEOUT(Announcer.Count(), 0, 4000);
    // The first end signal belongs to the interrupted announcement and has to report failure.
    QCOMPARE(ended.first().at(1).toBool(), false);
}

// Plays the shipped prompts from the build tree named by LOBRANA_BUILD_DIR, records each from
// card1's monitor and requires an RMS above 0.01.
void TstAnnouncer::defaultPromptsAudible() {
    const QString folder = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/assets/Zvuky"_s;
    QStringList prompts;
    for (int d = 0; d < 10; ++d)
        prompts << u"%1/%2.WAV"_s.arg(folder).arg(d);
    prompts << folder + u"/Vstoupí další před.WAV"_s << folder + u"/Došel papír.WAV"_s;
    Cards = SoundCards::List();
    QVERIFY(!Cards.isEmpty());
    for (const QString& prompt : prompts) {
        QVERIFY2(QFileInfo::exists(prompt), qPrintable(prompt));
        TMultiZvuk z = Call(0);
        z.Wavs.Files[0] = prompt;
        const QString recorded = File(QFileInfo(prompt).baseName() + u".rec.wav"_s);
        {
            TMonitorRecording rec(u"card1"_s, recorded);
            QCOMPARE(Play({z}), (QStringList{u"0:"_s + QFileInfo(prompt).baseName(), u"0:end"_s}));
        }
        const double rms = SoxRms(recorded);
        QVERIFY2(rms > 0.01, qPrintable(u"%1: %2"_s.arg(prompt).arg(rms)));
    }
}

// No GUI application is created; the announcer runs on a QCoreApplication event loop.
QTEST_GUILESS_MAIN(TstAnnouncer)
#include "tst_announcer.moc"
