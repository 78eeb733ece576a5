#pragma once

#include "codec/modifiedhuffman.h"

#include <QImage>

#include <cstring>

namespace lobrana::tickets {

// The decoded lines as a two-colour image (a set bit black). Inline (library lobrana_codec_image),
// so that the coder itself stays on Qt Core.
inline QImage ToMonoImage(const TMhImage& image) {
    if (image.height <= 0 || image.width <= 0)
        return {};
    QImage mono(image.width, image.height, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < image.height; ++y)
        std::memcpy(mono.scanLine(y), image.bits.constData() + qsizetype(y) * image.Stride(),
                    size_t(image.Stride()));
    return mono;
}

} // namespace lobrana::tickets
