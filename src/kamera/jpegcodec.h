#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG through libjpeg-turbo.
namespace JpegCodec {
// The image as a baseline JPEG; empty for a null image or when the library fails.
QByteArray Encode(const QImage& image, int quality = 100);
// The largest picture Decode takes, in pixels (8192 x 8192).
inline constexpr quint64 MaxDecodedPixels = quint64(8192) * 8192;
// A JPEG (also a motion-JPEG frame without its own Huffman tables) as an RGB32 image; null for
// data that is not a whole JPEG or holds a picture larger than MaxDecodedPixels.
QImage Decode(const QByteArray& data);
// Writes the image as a JPEG file under a temporary name and renames it to path, so a reader
// never sees half a file. False (and no file) when it cannot be written.
bool WriteFile(const QImage& image, const QString& path, int quality = 100);
} // namespace JpegCodec
