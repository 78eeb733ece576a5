#include "kamera/pixelformat.h"

#include "kamera/jpegcodec.h"

#include <linux/videodev2.h>

#include <algorithm>

namespace {

inline uchar Clamp(int v) {
    return uchar(std::clamp(v, 0, 255));
}

// ITU-R BT.601 limited range, in 8.8 fixed point.
inline QRgb YuvToRgb(int y, int u, int v) {
    const int c = (y - 16) * 298;
    const int d = u - 128;
    const int e = v - 128;
    return qRgb(Clamp((c + 409 * e + 128) >> 8), Clamp((c - 100 * d - 208 * e + 128) >> 8),
                Clamp((c + 516 * d + 128) >> 8));
}

// Whether `bytes` hold `height` rows of `stride` bytes, the last one at least `row` bytes long,
// with rows no shorter than `row`. In 64 bits: the sizes are what the driver reports.
bool Holds(std::size_t bytes, int height, int stride, qint64 row) {
    return stride >= row && quint64(bytes) >= quint64(stride) * quint64(height - 1) + quint64(row);
}

// Packed 4:2:2: two pixels in four bytes; the offsets of Y0, U, Y1, V within them.
QImage Packed422(const uchar* data, std::size_t bytes, int width, int height, int stride, int y0,
                 int u, int y1, int v) {
    if (!Holds(bytes, height, stride, 2 * qint64(width)))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) // too large to hold
        return {};
    for (int row = 0; row < height; ++row) {
        const uchar* s = data + std::size_t(row) * std::size_t(stride);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(row));
        int x = 0;
        for (; x + 1 < width; x += 2, s += 4) {
            d[x] = YuvToRgb(s[y0], s[u], s[v]);
            d[x + 1] = YuvToRgb(s[y1], s[u], s[v]);
        }
        // An odd width ends with half a pair: its Y and U, without V.
        if (x < width)
            d[x] = YuvToRgb(s[y0], s[u], 128);
    }
    return image;
}

QImage Packed(const uchar* data, std::size_t bytes, int width, int height, int stride, int depth,
              QImage::Format format) {
    if (!Holds(bytes, height, stride, qint64(width) * depth))
        return {};
    const QImage frame(data, width, height, stride, format);
    if (frame.isNull())
        return {};
    return frame.convertToFormat(QImage::Format_RGB32);
}

} // namespace

bool PixelFormat::CanConvert(quint32 fourcc) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_GREY:
        return true;
    default:
        return false;
    }
}

QString PixelFormat::Name(quint32 fourcc) {
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QLatin1Char(char((fourcc >> (8 * i)) & 0xFF));
    return name.trimmed();
}

QImage PixelFormat::Convert(quint32 fourcc, const uchar* data, std::size_t bytes, int width,
                            int height, int bytesPerLine) {
    if (!data || width <= 0 || height <= 0)
        return {};
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return Packed422(data, bytes, width, height, bytesPerLine, 0, 1, 2, 3);
    case V4L2_PIX_FMT_UYVY:
        return Packed422(data, bytes, width, height, bytesPerLine, 1, 0, 3, 2);
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return JpegCodec::Decode(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(bytes)));
    case V4L2_PIX_FMT_RGB24:
        return Packed(data, bytes, width, height, bytesPerLine, 3, QImage::Format_RGB888);
    case V4L2_PIX_FMT_BGR24:
        return Packed(data, bytes, width, height, bytesPerLine, 3, QImage::Format_BGR888);
    case V4L2_PIX_FMT_GREY:
        return Packed(data, bytes, width, height, bytesPerLine, 1, QImage::Format_Grayscale8);
    default:
        return {};
    }
}
