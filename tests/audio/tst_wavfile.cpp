// The WAV reader: the formats it plays, files it refuses without harm, files that end early,
// and the header it writes for recordings.

#include "audio/wavfile.h"
#include "tones.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstWavFile : public QObject {
    Q_OBJECT
private slots:
    // Each row fixes one channel count, sample rate and sample width that readsPcm writes as a
    // tone and reads back.
    void readsPcm_data();
    void readsPcm();
    void refuses_data();
    void refuses();
    void endsEarly();
    void headerReadBySox();
    void stereoLevels();

private:
    QTemporaryDir Dir;
};

// The rows pair 8-bit and 16-bit samples with mono and stereo, each at a different rate, so the
// conversion in readsPcm must change the rate from 8000, 22050 and 48000 Hz as well as keep 44100
// Hz.
void TstWavFile::readsPcm_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::newRow("8-bit mono 8000") << 1 << 8000 << 8;
    QTest::newRow("16-bit mono 22050") << 1 << 22050 << 16;
    QTest::newRow("16-bit stereo 44100") << 2 << 44100 << 16;
    QTest::newRow("8-bit stereo 48000") << 2 << 48000 << 8;
}

void TstWavFile::readsPcm() {
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    const QString file = Dir.filePath(u"t.wav"_s);
    // The quarter-second tone is expected to hold rate / 4 frames, for example 2000 frames at 8000
    // Hz; WriteTone's result is checked first so a failed write is not mistaken for a read fault.
    QVERIFY(WriteTone(file, 250, 440, channels, rate, bits));
    QString why;
    const auto sound = WavFile::Read(file, &why);
    // When Read returns nothing it has put its reason into why, and QVERIFY2 prints that reason.
    QVERIFY2(sound, qPrintable(why));
    QCOMPARE(sound->Channels, channels);
    QCOMPARE(sound->SampleRate, rate);
    QCOMPARE(sound->Bits, bits);
    QCOMPARE(sound->Frames(), qint64(rate / 4));
    QVERIFY(!sound->Truncated);
    // Played at 44100 Hz in stereo: a quarter of a second, loud on both sides.
    const QByteArray out = WavFile::ToStereo16(*sound, 44100, 1, 1);
    // The expected size multiplies before it divides, so integer rounding happens once: 2000
    // frames at 8000 Hz give 2000 * 44100 / 8000 = 11025 output frames, times 4 bytes per 16-bit
    // stereo frame gives 44100 bytes.
    QCOMPARE(out.size(), sound->Frames() * 44100 / rate * 4);
    // The output is read as interleaved signed 16-bit samples, and the highest value over every
    // sample must pass 15000 at gains of 1 and 1.
    qint16 peak = 0;
    for (int i = 0; i < out.size() / 2; ++i)
        peak = std::max<qint16>(peak, reinterpret_cast<const qint16*>(out.constData())[i]);
    QVERIFY(peak > 15000);
}

void TstWavFile::refuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // ok is a well-formed 44-byte mono 16-bit header followed by its 4 announced data bytes; each
    // bad case below changes one thing in it.
    const QByteArray ok = WavFile::Header(1, 22050, 16, 4) + QByteArray(4, '\0');
    QByteArray adpcm = ok;
    // Byte 20 of the canonical header is the format tag; 1 is linear PCM, and 2 must be refused
    // with its number in the reason.
    adpcm[20] = 2;
    QByteArray bits24 = WavFile::Header(1, 22050, 24, 6) + QByteArray(6, '\0');
    QByteArray channels3 = WavFile::Header(3, 22050, 16, 6) + QByteArray(6, '\0');
    QByteArray rate0 = WavFile::Header(1, 0, 16, 4) + QByteArray(4, '\0');
    // The first 36 bytes keep the RIFF header and the complete format chunk but end before the
    // data chunk's header.
    QByteArray noData = ok.left(36);
    // A LIST chunk that claims a size far beyond the file is put straight after "WAVE", so the
    // reader must stop at it and report the format chunk as missing rather than read past the end.
    QByteArray hugeChunk = ok.left(12) + "LIST" + QByteArray("\xff\xff\xff\x7f", 4) + ok.mid(12);
    QTest::newRow("empty") << QByteArray() << u"is not a RIFF WAVE file"_s;
    QTest::newRow("text") << QByteArray("hello world, not a sound") << u"is not a RIFF WAVE file"_s;
    QTest::newRow("ADPCM") << adpcm << u"is not linear PCM (format 2)"_s;
    QTest::newRow("24 bits") << bits24 << u"has 24 bits per sample"_s;
    QTest::newRow("3 channels") << channels3 << u"has 3 channels"_s;
    QTest::newRow("rate 0") << rate0 << u"has 0 samples per second"_s;
    QTest::newRow("no data chunk") << noData << u"has no data chunk"_s;
    QTest::newRow("chunk beyond the end") << hugeChunk << u"has no format chunk"_s;
    // 24 bytes end inside the format chunk, whose 16-byte body would run to byte 36.
    QTest::newRow("format cut short") << ok.left(24) << u"has a short format chunk"_s;
}

// Every row also checks that a path with no file behind it gives "cannot be opened".
void TstWavFile::refuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!WavFile::Parse(bytes, &why));
    QCOMPARE(why, reason);
    QVERIFY(!WavFile::Read(Dir.filePath(u"missing.wav"_s), &why));
    QCOMPARE(why, u"cannot be opened"_s);
}

void TstWavFile::endsEarly() {
    const QString file = Dir.filePath(u"cut.wav"_s);
    QVERIFY(WriteTone(file, 1000, 440, 2, 22050, 16));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // 1001 data bytes at 4 bytes per stereo 16-bit frame are 250 whole frames and one stray byte;
    // the stray byte is dropped and Truncated reports that the header announced more.
    QVERIFY(f.resize(44 + 1001)); // half a second and one byte of a frame
    f.close();
    const auto sound = WavFile::Read(file);
    QVERIFY(sound);
    QVERIFY(sound->Truncated);
    QCOMPARE(sound->Frames(), qint64(1000 / 4));
    // A header a recorder never finished (data size 0) reads as the rest of the file.
    QByteArray open = WavFile::Header(1, 8000, 16, 0) + QByteArray(800, '\1');
    QCOMPARE(WavFile::Parse(open)->Frames(), qint64(400));
}

void TstWavFile::headerReadBySox() {
    // With a data size of 0 the RIFF size is 44 - 8 = 36, and the byte rate at offset 28 is 44100
    // * 1 channel * 2 bytes = 88200.
    const QByteArray header = WavFile::Header(1, 44100, 16, 0);
    QCOMPARE(header.size(), 44);
    QCOMPARE(header.left(4), QByteArray("RIFF"));
    QCOMPARE(header.mid(4, 4), QByteArray("\x24\0\0\0", 4));      // 36
    QCOMPARE(header.mid(28, 4), QByteArray("\x88\x58\x01\0", 4)); // 88200
    const QString file = Dir.filePath(u"s.wav"_s);
    QVERIFY(WriteTone(file, 500, 440, 1, 44100, 16));
    // soxi, from the SoX package, must be on the PATH; -D prints the duration in seconds, so the
    // 500 ms tone must give 0.5.
    QProcess soxi;
    soxi.start(u"soxi"_s, {u"-D"_s, file});
    QVERIFY(soxi.waitForFinished(5000));
    QCOMPARE(soxi.exitCode(), 0);
    QCOMPARE(soxi.readAllStandardOutput().trimmed().toDouble(), 0.5);
}

void TstWavFile::stereoLevels() {
    // A sound is built by hand here, with no file, to check the per-channel gains on their own.
    TWavSound s;
    s.Channels = 1;
    s.SampleRate = 8000;
    s.Bits = 16;
    s.Data = QByteArray("\x00\x40\x00\x40", 4); // two samples of 16384
    // The output rate equals the input rate, so nothing is resampled: the two mono frames become
    // two stereo frames of 8 bytes, the left one at gain 0 and the right one at 16384 * 0.5 =
    // 8192.
    const QByteArray out = WavFile::ToStereo16(s, 8000, 0.0, 0.5);
    const auto* v = reinterpret_cast<const qint16*>(out.constData());
    QCOMPARE(out.size(), 8);
    QCOMPARE(v[0], qint16(0));
    QCOMPARE(v[1], qint16(8192));
}

QTEST_GUILESS_MAIN(TstWavFile)
#include "tst_wavfile.moc"
