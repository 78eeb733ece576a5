// Kamera's frame conversion under the fuzz drivers (fuzz_replay.cpp, fuzz_libfuzzer.cpp): a
// frame as a driver hands it over, with the size and line length it reports.
//
// Input: a format byte (one of the formats Kamera converts, by its index, or a code the driver
// might report for the other values), the width, height and bytes per line as 32-bit values
// (little-endian, taken as the driver's unsigned numbers are), then the frame's bytes.
//
// Checks: the result is null or an RGB32 image of the reported size (a JPEG's own size, within
// the decoder's limit); a grey frame's pixels are its bytes.

#include "fuzzentry.h"

#include "kamera/jpegcodec.h"
#include "kamera/pixelformat.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <linux/videodev2.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

const quint32 Formats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY,  V4L2_PIX_FMT_MJPEG,
                           V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24,
                           V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_NV12};

quint32 Take32(const uint8_t* data) {
    quint32 v;
    std::memcpy(&v, data, 4);
    return qFromLittleEndian(v);
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    constexpr size_t Header = 13;
    if (size < Header)
        return 0;
    const quint32 fourcc = Formats[data[0] % std::size(Formats)];
    // The source keeps the driver's unsigned values in ints, as here.
    const int width = int(Take32(data + 1));
    const int height = int(Take32(data + 5));
    const int stride = int(Take32(data + 9));
    // The frame in a buffer of its own size, so that a read past it is caught.
    const size_t bytes = size - Header;
    std::unique_ptr<uchar[]> frame(new uchar[bytes ? bytes : 1]);
    if (bytes)
        std::memcpy(frame.get(), data + Header, bytes);

    const QImage image =
        PixelFormat::Convert(fourcc, bytes ? frame.get() : nullptr, bytes, width, height, stride);
    Check(PixelFormat::CanConvert(fourcc) || image.isNull());
    if (image.isNull())
        return 0;
    Check(image.format() == QImage::Format_RGB32);
    if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG) {
        Check(quint64(image.width()) * quint64(image.height()) <= JpegCodec::MaxDecodedPixels);
        return 0;
    }
    Check(image.size() == QSize(width, height));
    if (fourcc == V4L2_PIX_FMT_GREY) {
        const size_t last = size_t(height - 1) * size_t(stride) + size_t(width - 1);
        Check(qRed(image.pixel(0, 0)) == frame[0]);
        Check(qRed(image.pixel(width - 1, height - 1)) == frame[last]);
    }
    return 0;
}
