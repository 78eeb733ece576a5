#pragma once

#include <QImage>
#include <QString>

#include <cstddef>

// The pixel formats the V4L2 source turns into images.
namespace PixelFormat {
bool CanConvert(quint32 fourcc);
// The four characters of the code ("YUYV", "MJPG").
QString Name(quint32 fourcc);
// One frame as an RGB32 image; null when the data is too short for the size, the size is
// impossible, or the data is not of that format. Sizes are checked in 64 bits.
QImage Convert(quint32 fourcc, const uchar* data, std::size_t bytes, int width, int height,
               int bytesPerLine);
} // namespace PixelFormat
