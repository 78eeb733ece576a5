// Announcements on sound cards that start late: a null sink on which nothing has played yet
// renders its first two seconds before it follows the stream, and a card waking from suspend
// takes its time too. The announcements are heard whole all the same, and only a card that takes
// nothing for a long time ends its announcement.

#include "audio/announcer.h"
#include "audio/soundcard.h"
#include "audio/wavfile.h"
#include "audio/wavplayer.h"
#include "pulsefixture.h"
#include "tones.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds of the recording in which the tone sounds: 10 ms windows in which either
// channel goes above a tenth of full scale.
qint64 SoundingMs(const QString& file) {
    const std::optional<TWavSound> sound = WavFile::Read(file);
    if (!sound || sound->Bits != 16)
        return -1;
    const qint64 window = sound->SampleRate / 100;
    const int samples = int(window) * sound->Channels;
    const char* p = sound->Data.constData();
    qint64 loudWindows = 0;
    for (qint64 w = 0; w + window <= sound->Frames(); w += window) {
        bool loud = false;
        for (int i = 0; i < samples && !loud; ++i)
            loud = qAbs(qFromLittleEndian<qint16>(p + (w * sound->Channels + i) * 2)) > 3277;
        loudWindows += loud ? 1 : 0;
    }
    return loudWindows * 10;
}

} // namespace

class TstFirstAnnouncements : public QObject {
    Q_OBJECT
private slots:
    // A fresh server: nothing keeps the sink at a short latency.
    void initTestCase();
    void firstAnnouncementsPlayWhole();
    void cardThatWakesLateIsHeardWhole();
    void cardThatNeverPlaysEnds();
    void cleanupTestCase() { Pulse.Stop(); }

private:
    // An announcement of the tone, played `times` over.
    TMultiZvuk Tone(int times) const;
    // Queues the records and waits until all ended; their results in order.
    QList<bool> Play(const QList<TMultiZvuk>& records, int timeoutMs);

    TPulseFixture Pulse;
    QTemporaryDir Dir;
    QList<TSoundCard> Cards;
    TAnnouncer Announcer;
    QString ToneFile;
    static constexpr int ToneMs = 700;
};

void TstFirstAnnouncements::initTestCase() {
    QVERIFY(Pulse.Start(1, false));
    Cards = SoundCards::List();
    QCOMPARE(Cards.size(), 1);
    ToneFile = Dir.filePath(u"tone.wav"_s);
    QVERIFY(WriteTone(ToneFile, ToneMs, 440, 1, 44100));
}

TMultiZvuk TstFirstAnnouncements::Tone(int times) const {
    TMultiZvuk z;
    z.SoundCard = Cards[0];
    z.LeftLevel = z.RightLevel = z.Volume = 65000;
    z.Wavs.Count = times;
    for (int i = 0; i < times; ++i)
        z.Wavs.Files[size_t(i)] = ToneFile;
    return z;
}

QList<bool> TstFirstAnnouncements::Play(const QList<TMultiZvuk>& records, int timeoutMs) {
    QList<bool> results;
    auto ended = connect(&Announcer, &TAnnouncer::AnnouncementEnded, this,
                         [&](int, bool ok) { results << ok; });
    for (const TMultiZvuk& r : records)
        Announcer.QueueAnnouncement(r);
    // What has not ended by then is missing from the results.
    (void)QTest::qWaitFor([this] { return Announcer.Count() == 0; }, timeoutMs);
    disconnect(ended);
    return results;
}

void TstFirstAnnouncements::firstAnnouncementsPlayWhole() {
    QTest::failOnWarning(QRegularExpression(u"took no sound"_s));
    // The first two alerts of the day, one right after the other.
    const QString recorded = Dir.filePath(u"first.wav"_s);
    TMonitorRecording rec(u"card1"_s, recorded);
    QCOMPARE(Play({Tone(3), Tone(2)}, 20000), (QList<bool>{true, true}));
    rec.Finish();
    const qint64 heard = SoundingMs(recorded);
    QVERIFY2(heard >= 5 * ToneMs - 100, qPrintable(QString::number(heard)));
}

void TstFirstAnnouncements::cardThatWakesLateIsHeardWhole() {
    QTest::failOnWarning(QRegularExpression(u"took no sound"_s));
    // The card sleeps when the announcement comes and wakes 3.5 s later, long after the sound
    // would have ended on a card that plays at once.
    QVERIFY(Pulse.Pactl({u"suspend-sink"_s, u"card1"_s, u"1"_s}));
    const QString recorded = Dir.filePath(u"late.wav"_s);
    TMonitorRecording rec(u"card1"_s, recorded);
    QTimer::singleShot(3500, this, [this] {
        Pulse.Pactl({u"suspend-sink"_s, u"card1"_s, u"0"_s});
    });
    QCOMPARE(Play({Tone(2)}, 20000), QList<bool>{true});
    rec.Finish();
    const qint64 heard = SoundingMs(recorded);
    QVERIFY2(heard >= 2 * ToneMs - 100, qPrintable(QString::number(heard)));
}

void TstFirstAnnouncements::cardThatNeverPlaysEnds() {
    // A card that takes nothing at all: its announcement ends, and the next one for it waits
    // its turn instead of forever.
    QVERIFY(Pulse.Pactl({u"suspend-sink"_s, u"card1"_s, u"1"_s}));
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, "Lobrana: the sound card took no sound for 5 s; the "
                                           "announcement ends");
    const QList<bool> results = Play({Tone(1), Tone(1)}, 30000);
    QVERIFY(Pulse.Pactl({u"suspend-sink"_s, u"card1"_s, u"0"_s}));
    QCOMPARE(results, (QList<bool>{false, false}));
}

QTEST_GUILESS_MAIN(TstFirstAnnouncements)
#include "tst_firstannouncements.moc"
