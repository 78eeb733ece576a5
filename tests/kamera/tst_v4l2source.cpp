// The V4L2 source against fake device nodes: which nodes count as cameras, the lists it
// reports, format negotiation, frames in YUYV and MJPEG, the tuner, and a device that goes.

#include "fakev4l2device.h"
#include "kamera/jpegcodec.h"
#include "kamera/pixelformat.h"
#include "kamera/v4l2source.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Kind = TFrameSource::TListKind;

namespace {

// Holds the fake nodes by path and the source built over them; tests change a node's fields
// through the shared pointers after Make.
struct TRig {
    QMap<QString, std::shared_ptr<TFakeNode>> Nodes;
    std::unique_ptr<TV4l2Source> Source;

    // A second Add for the same path replaces the earlier node.
    std::shared_ptr<TFakeNode> Add(const QString& path) {
        auto node = std::make_shared<TFakeNode>();
        Nodes.insert(path, node);
        return node;
    }
    TV4l2Source& Make(QStringList paths) {
        // The factory captures a copy of the map taken now, so nodes added after Make are not seen
        // by this source, while changes to existing nodes are.
        auto nodes = Nodes;
        Source = std::make_unique<TV4l2Source>(
            [nodes] { return std::make_unique<TFakeV4l2Device>(nodes); }, paths);
        return *Source;
    }
};

// A USB camera: YUYV and MJPEG in three sizes, plus a format the source cannot read.
std::shared_ptr<TFakeNode> Webcam(TRig& rig, const QString& path) {
    auto node = rig.Add(path);
    node->Card = u"USB Kamera"_s;
    node->Inputs = {{u"Camera 1"_s, false}};
    // H.264 sits between the two readable formats to show it is dropped from the list without
    // shifting the others.
    node->Formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_H264, V4L2_PIX_FMT_MJPEG};
    node->Sizes = {{320, 240}, {640, 480}, {1280, 720}};
    node->PixelFormat = V4L2_PIX_FMT_YUYV;
    return node;
}

// An analog grabber card with a tuner and two standards.
std::shared_ptr<TFakeNode> TvCard(TRig& rig, const QString& path) {
    auto node = rig.Add(path);
    node->Card = u"TV karta"_s;
    node->Inputs = {{u"Television"_s, true}, {u"Composite1"_s, false}};
    node->Standards = {{V4L2_STD_PAL_BG, u"PAL-BG"_s}, {V4L2_STD_SECAM_DK, u"SECAM-DK"_s}};
    node->Standard = V4L2_STD_SECAM_DK;
    node->Formats = {V4L2_PIX_FMT_YUYV};
    node->PixelFormat = V4L2_PIX_FMT_YUYV;
    node->Size = {720, 576};
    // With no frame-interval support the card reports no settable frame rate, which
    // aCardWithATunerAndStandards checks.
    node->TimePerFrame = false;
    return node;
}

} // namespace

class TestV4l2Source : public QObject {
    Q_OBJECT
private slots:
    // Of the four paths only video0 and video2 are capture devices: video1 reports metadata
    // capture only and video3 has no node, so both are left out of the list.
    void listsOnlyCaptureDevicesWithTheirNames() {
        TRig rig;
        Webcam(rig, u"/dev/video0"_s);
        auto metadata = rig.Add(u"/dev/video1"_s);
        metadata->Caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        TvCard(rig, u"/dev/video2"_s);
        TV4l2Source& source =
            rig.Make({u"/dev/video0"_s, u"/dev/video1"_s, u"/dev/video2"_s, u"/dev/video3"_s});
        QCOMPARE(source.Devices(), (QStringList{u"USB Kamera"_s, u"TV karta"_s}));
        // The first listed device is chosen on construction.
        QCOMPARE(source.Device(), 0);
    }

    void reportsWhatTheCameraHasAndNothingElse() {
        TRig rig;
        Webcam(rig, u"/dev/video0"_s);
        TV4l2Source& source = rig.Make({u"/dev/video0"_s});
        QSignalSpy changed(&source, &TFrameSource::DeviceChanged);
        source.SetDevice(0);
        QCOMPARE(changed.size(), 1);
        // H.264 cannot be turned into pictures here, so it is not offered.
        QCOMPARE(source.List(Kind::Subtypes).Items, (QStringList{u"YUYV"_s, u"MJPG"_s}));
        QCOMPARE(source.List(Kind::Subtypes).Current, 0);
        QCOMPARE(source.List(Kind::Sizes).Items,
                 (QStringList{u"320 x 240"_s, u"640 x 480"_s, u"1280 x 720"_s}));
        // Current 1 is 640 x 480, the entry between the smallest and largest sizes.
        QCOMPARE(source.List(Kind::Sizes).Current, 1);
        QCOMPARE(source.List(Kind::Inputs).Items, QStringList{u"Camera 1"_s});
        QVERIFY(!source.HasStandards());
        QVERIFY(!source.HasTuner());
        QVERIFY(!source.StartTuning());
        QVERIFY(source.CanSetFrameRate());
        // 30.0 comes from the fake's frame interval, as rate = denominator / numerator.
        QCOMPARE(source.FrameRate(), 30.0);
        QCOMPARE(source.Controls().size(), 1);
        QCOMPARE(source.Controls().first().Name, u"Brightness"_s);
    }

    void aRangeOfSizesOffersTheCommonOnesWithin() {
        TRig rig;
        auto node = Webcam(rig, u"/dev/video0"_s);
        node->Sizes.clear(); // 160 x 120 .. 1280 x 960, widths in steps of 16, heights of 8
        TV4l2Source& source = rig.Make({u"/dev/video0"_s});
        // Clearing Sizes makes the fake report a stepwise range; only the common sizes inside 160
        // x 120 to 1280 x 960 are offered, so 1280 x 1024 (too tall) and 1920 x 1080 are not.
        const QStringList sizes = source.List(Kind::Sizes).Items;
        for (const char* size : {"160 x 120", "352 x 288", "640 x 480", "1280 x 960"})
            QVERIFY2(sizes.contains(QLatin1String(size)), size);
        QVERIFY(!sizes.contains(u"1280 x 1024"_s));
        QVERIFY(!sizes.contains(u"1920 x 1080"_s));
    }

    void negotiatesSizeAndFormatWithTheDriver() {
        TRig rig;
        auto node = Webcam(rig, u"/dev/video0"_s);
        TV4l2Source& source = rig.Make({u"/dev/video0"_s});
        source.SetDevice(0);
        QVERIFY(source.IsPreviewing());
        source.Select(Kind::Sizes, 2);
        // The fake records each set format as width << 16 | height: 1280 × 65536 + 720 = 83886800.
        QCOMPARE(node->SetFormats.last(), quint32(1280u << 16 | 720u));
        QCOMPARE(source.VideoSize(), QSize(1280, 720));
        QCOMPARE(source.List(Kind::Sizes).Current, 2);
        // The stream was stopped for the change and runs again.
        QCOMPARE(node->StreamOns, 2);
        source.Select(Kind::Subtypes, 1);
        QCOMPARE(node->PixelFormat, quint32(V4L2_PIX_FMT_MJPEG));
        QCOMPARE(source.List(Kind::Subtypes).Current, 1);
        source.SetFrameRate(15);
        // The interval is a fraction of a second, so 15 fps is stored as 1/15 and read back as 15
        // / 1.
        QCOMPARE(node->TimePerFrameValue.denominator * 1.0 / node->TimePerFrameValue.numerator,
                 15.0);
        QCOMPARE(source.FrameRate(), 15.0);

        // Kept settings come back on another run.
        const QVariantMap kept = source.Settings();
        QCOMPARE(kept.value(u"Size"_s).toString(), u"1280 x 720"_s);
        QCOMPARE(kept.value(u"Subtype"_s).toString(), u"MJPG"_s);
        // A fresh rig and node, so only the saved map carries the choices over.
        TRig again;
        auto node2 = Webcam(again, u"/dev/video0"_s);
        TV4l2Source& second = again.Make({u"/dev/video0"_s});
        second.SetDevice(0);
        second.ApplySettings(kept);
        QCOMPARE(node2->PixelFormat, quint32(V4L2_PIX_FMT_MJPEG));
        QCOMPARE(second.VideoSize(), QSize(1280, 720));
        QCOMPARE(second.FrameRate(), 15.0);
    }

    void aCardWithATunerAndStandards() {
        TRig rig;
        auto node = TvCard(rig, u"/dev/video0"_s);
        TV4l2Source& source = rig.Make({u"/dev/video0"_s});
        source.SetDevice(0);
        QVERIFY(source.HasTuner());
        QVERIFY(!source.CanSetFrameRate());
        QCOMPARE(source.List(Kind::Standards).Items, (QStringList{u"PAL-BG"_s, u"SECAM-DK"_s}));
        // Current 1 is SECAM-DK, the standard the card was set to.
        QCOMPARE(source.List(Kind::Standards).Current, 1);
        source.Select(Kind::Standards, 0);
        QCOMPARE(node->Standard, quint64(V4L2_STD_PAL_BG));
        // The composite input has no tuner.
        source.Select(Kind::Inputs, 1);
        QCOMPARE(node->Input, 1);
        QVERIFY(!source.HasTuner());
        source.Select(Kind::Inputs, 0);
        QVERIFY(source.HasTuner());

        // Tuning walks the band plan; a strong and a weak station are found.
        const auto units = [](qint64 hz) { return quint32(hz * 16 / 1000000); };
        // 471250000 + 24000000 = 495250000 Hz; the strength 0xFFFF makes it a strong station.
        node->Stations.insert(units(471250000 + 8 * 1000000 * 3), 0xFFFF); // channel 24
        // 175250000 + 14000000 = 189250000 Hz; the lower strength 0x2000 is expected to come back
        // flagged as weak.
        node->Stations.insert(units(175250000 + 7 * 1000000 * 2), 0x2000); // channel 7, weak
        // The country code picks the band plan that ChannelPlan(420) returns below.
        source.SetCountryCode(420);
        QSignalSpy channels(&source, &TFrameSource::TuningChannel);
        QSignalSpy done(&source, &TFrameSource::TuningCompleted);
        QVERIFY(source.StartTuning());
        const int plan = int(TV4l2Source::ChannelPlan(420).size());
        // Bounded by the plan's length, so a source that never completes cannot loop forever; each
        // step tunes one channel.
        for (int i = 0; i < plan && done.isEmpty(); ++i)
            source.TuneStep();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), true);
        // One TuningChannel signal per channel of the plan, found or not.
        QCOMPARE(channels.size(), plan);
        int found = 0;
        for (const auto& c : std::as_const(channels)) {
            // Arguments as checked here: channel number, found, weak, picture and sound frequency
            // in Hz.
            if (!c[1].toBool())
                continue;
            ++found;
            if (c[0].toInt() == 24) {
                QCOMPARE(c[2].toBool(), false);
                QCOMPARE(c[3].toLongLong(), 495250000);
                // 495250000 + 6500000 = 501750000 Hz.
                QCOMPARE(c[4].toLongLong(), 495250000 + 6500000); // D/K sound
            } else {
                QCOMPARE(c[0].toInt(), 7);
                QCOMPARE(c[2].toBool(), true);
            }
        }
        QCOMPARE(found, 2);
        source.SetChannel(24);
        // SetChannel(24) puts the channel's picture frequency on the tuner: 7924 units.
        QCOMPARE(node->Frequency, units(495250000));

        // Stopping midway reports an interrupted tuning.
        QVERIFY(source.StartTuning());
        source.TuneStep();
        source.StopTuning();
        QCOMPARE(done.size(), 2);
        // The first argument of TuningCompleted is false when tuning was stopped before the plan's
        // end.
        QCOMPARE(done.last().first().toBool(), false);
    }

    void framesInYuyvAndMjpeg() {
        TRig rig;
        auto node = Webcam(rig, u"/dev/video0"_s);
        node->Size = {320, 240};
        TV4l2Source& source = rig.Make({u"/dev/video0"_s});
        // With the preview off a grab runs the stream just for the one frame.
        QImage frame = source.Grab();
        QCOMPARE(frame.size(), QSize(320, 240));
        // The fake's YUYV frame is expected to read white at this point.
        QCOMPARE(frame.pixel(10, 10), qRgb(255, 255, 255));
        // One StreamOn for the single grabbed frame, as preview was never started.
        QCOMPARE(node->StreamOns, 1);

        QImage red(320, 240, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        // The fake now serves this JPEG as its frame, read once the subtype is switched to MJPG.
        node->Frame = JpegCodec::Encode(red, 90);
        source.Select(Kind::Subtypes, 1);
        source.StartPreview();
        QSignalSpy frames(&source, &TFrameSource::FrameReady);
        source.ReadFrame();
        QCOMPARE(frames.size(), 1);
        frame = frames.first().first().value<QImage>();
        QCOMPARE(frame.size(), QSize(320, 240));
        // Tolerance of 8 allows for JPEG loss at quality 90.
        QVERIFY(qAbs(qRed(frame.pixel(100, 100)) - 255) < 8);
        QVERIFY(qGreen(frame.pixel(100, 100)) < 8);
        // A broken frame is passed over; the last good one stays.
        node->Frame = QByteArray("\xFF\xD8\xFF garbage", 12);
        source.ReadFrame();
        // Grab returns the last good frame, so its pixel matches the red one decoded before.
        QCOMPARE(source.Grab().pixel(100, 100), frame.pixel(100, 100));
    }

    // Each row is one YUYV pair: two luma bytes sharing one pair of chroma bytes, so in the red
    // and blue rows both pixels come out the same colour.
    void yuyvConversion_data() {
        QTest::addColumn<QByteArray>("pixels");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::newRow("black and white")
            << QByteArray("\x10\x80\xEB\x80", 4) << qRgb(0, 0, 0) << qRgb(255, 255, 255);
        QTest::newRow("red") << QByteArray("\x51\x5A\x51\xF0", 4) << qRgb(255, 0, 0)
                             << qRgb(255, 0, 0);
        QTest::newRow("blue") << QByteArray("\x29\xF0\x29\x6E", 4) << qRgb(0, 0, 255)
                              << qRgb(0, 0, 255);
    }
    void yuyvConversion() {
        QFETCH(QByteArray, pixels);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        // Arguments: format, data, byte count, width 2, height 1 and 4 bytes per line.
        const QImage image = PixelFormat::Convert(
            V4L2_PIX_FMT_YUYV, reinterpret_cast<const uchar*>(pixels.constData()),
            std::size_t(pixels.size()), 2, 1, 4);
        QCOMPARE(image.size(), QSize(2, 1));
        // Allows 3 per channel for rounding in the conversion.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 &&
                   qAbs(qBlue(a) - qBlue(b)) <= 3;
        };
        QVERIFY2(near(image.pixel(0, 0), left), qPrintable(QString::number(image.pixel(0, 0), 16)));
        QVERIFY2(near(image.pixel(1, 0), right),
                 qPrintable(QString::number(image.pixel(1, 0), 16)));
        // Too few bytes for the size give no image rather than reading past the end.
        QVERIFY(PixelFormat::Convert(V4L2_PIX_FMT_YUYV,
                                     reinterpret_cast<const uchar*>(pixels.constData()),
                                     std::size_t(pixels.size()), 2, 2, 4)
                    .isNull());
    }

    // Sizes as a driver reports them, unsigned 32-bit numbers kept in ints: a frame whose
    // rows cannot be in the bytes given is no image, however the products would wrap in 32
    // bits; one that fits converts whole, an odd last pixel included.
    void conversionChecksTheReportedSize_data() {
        QTest::addColumn<quint32>("fourcc");
        QTest::addColumn<QList<int>>("size"); // width, height, bytes per line
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QRgb>>("pixels"); // of the first row; empty: no image
        const QByteArray sixteen(16, '\x80');
        // A line of 2^31 - 1 YUYV pixels needs about 4 GB, far more than the 16 bytes and the 4
        // bytes per line given.
        QTest::newRow("YUYV 2^31-1 wide")
            << quint32(V4L2_PIX_FMT_YUYV) << QList<int>{0x7FFFFFFF, 2, 4} << sixteen
            << QList<QRgb>{};
        // 0x55555556 × 3 = 0x100000002, which wraps to 2 in 32 bits and so would pass a check
        // against the 2 bytes per line given.
        QTest::newRow("RGB24 three times the width wraps")
            << quint32(V4L2_PIX_FMT_RGB24) << QList<int>{0x55555556, 1, 2} << sixteen
            << QList<QRgb>{};
        // 2^30 pixels at 2 bytes each is 2^31 bytes, and 0x80000000 read as an int is negative.
        QTest::newRow("UYVY 2^30 wide")
            << quint32(V4L2_PIX_FMT_UYVY) << QList<int>{1 << 30, 1, int(0x80000000u)} << sixteen
            << QList<QRgb>{};
        QTest::newRow("negative line length")
            << quint32(V4L2_PIX_FMT_GREY) << QList<int>{4, 2, -4} << sixteen << QList<QRgb>{};
        // Two rows at 3 bytes per line: row 0 is bytes 0–1 plus padding, row 1 is bytes 3–4, so 5
        // bytes suffice because the last row needs no padding.
        QTest::newRow("grey with padded lines") << quint32(V4L2_PIX_FMT_GREY) << QList<int>{2, 2, 3}
                                                << QByteArray("\x00\xFF\x7F\x10\x20", 5)
                                                << QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)};
        // Width 3 with 6 bytes per line: the last pixel has only half a pair, and it still
        // converts, taking its luma from the fifth byte.
        QTest::newRow("YUYV of an odd width")
            << quint32(V4L2_PIX_FMT_YUYV) << QList<int>{3, 1, 6}
            << QByteArray("\x10\x80\xEB\x80\xEB\x80", 6)
            << QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255)};
    }
    void conversionChecksTheReportedSize() {
        QFETCH(quint32, fourcc);
        QFETCH(QList<int>, size);
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QRgb>, pixels);
        const QImage image =
            PixelFormat::Convert(fourcc, reinterpret_cast<const uchar*>(bytes.constData()),
                                 std::size_t(bytes.size()), size[0], size[1], size[2]);
        if (pixels.isEmpty()) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(image.size(), QSize(size[0], size[1]));
        // Compares grey levels, allowing 3 for rounding.
        for (int x = 0; x < pixels.size(); ++x)
            QVERIFY2(qAbs(qGray(image.pixel(x, 0)) - qGray(pixels[x])) <= 3,
                     qPrintable(QString::number(image.pixel(x, 0), 16)));
    }

    // A motion-JPEG frame whose header claims more pixels than any camera sends is no image
    // (its data would otherwise be decoded into a picture of 270 MB).
    void oversizedJpegIsRefused() {
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray jpeg = JpegCodec::Encode(picture);
        QVERIFY(!JpegCodec::Decode(jpeg).isNull());
        // 0xFFC0 is the JPEG baseline frame marker; after it come two length bytes, one precision
        // byte, then height and width, two bytes each, most significant first.
        const qsizetype frame = jpeg.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        for (const int at : {5, 7}) { // height, width: 8200 each, just over the limit
            // 0x2008 = 8200 written as height and width: 8200 × 8200 × 4 bytes is about 270 MB.
            jpeg[frame + at] = char(0x20);
            jpeg[frame + at + 1] = char(0x08);
        }
        // The width 16 and height 8 passed in do not save the frame; it is refused for what its
        // header claims.
        QVERIFY(PixelFormat::Convert(V4L2_PIX_FMT_MJPEG,
                                     reinterpret_cast<const uchar*>(jpeg.constData()),
                                     std::size_t(jpeg.size()), 16, 8, 0)
                    .isNull());
    }

    void aDeviceThatGoesIsReportedAndTheListRefilled() {
        TRig rig;
        auto first = Webcam(rig, u"/dev/video0"_s);
        auto second = TvCard(rig, u"/dev/video1"_s);
        TV4l2Source& source = rig.Make({u"/dev/video0"_s, u"/dev/video1"_s});
        source.SetDevice(0);
        QSignalSpy lost(&source, &TFrameSource::DeviceLost);
        // Set through the shared node, so the source's open device fails on its next read.
        first->Gone = true;
        source.ReadFrame();
        QCOMPARE(lost.size(), 1);
        QCOMPARE(source.Devices(), QStringList{u"TV karta"_s});
        // -1: no device is chosen after the loss, and Grab has nothing to return.
        QCOMPARE(source.Device(), -1);
        QVERIFY(source.Grab().isNull());
        // Index 0 is now the TV card, the only device left in the refilled list.
        source.SetDevice(0);
        QVERIFY(source.HasTuner());
    }
};

QTEST_GUILESS_MAIN(TestV4l2Source)
#include "tst_v4l2source.moc"
