/*
 * Converts between QImage and in-memory JPEG bytes with libjpeg, and writes JPEG files through
 * Encode. Both directions install an error manager whose error_exit jumps back to a setjmp point
 * in the calling function, which destroys the library object and returns an empty result; library
 * warnings are dropped. Encode feeds 24-bit RGB rows; Decode checks the pixel count before
 * allocating and decodes straight into RGB32 rows.
 */
#include "kamera/jpegcodec.h"

#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back out.
struct TErrorManager {
    // Base must stay the first member: libjpeg keeps only a pointer to it, and OnError casts that
    // pointer back to the whole struct to reach Jump.
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->Jump, 1);
}

// Drops libjpeg's warning and trace messages instead of printing them.
void OnMessage(j_common_ptr, int) {}

} // namespace

QByteArray JpegCodec::Encode(const QImage& image, int quality) {
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    TErrorManager err{};
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = OnError;
    err.Base.emit_message = OnMessage;
    // A null buffer makes jpeg_mem_dest allocate the output with malloc and grow it as needed, so
    // it is released with free on both the success and the error path.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantization tables within baseline limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them here; RGB888 rows are already in the
        // byte order JCS_RGB expects.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before libjpeg's buffer is freed.
    QByteArray data(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return data;
}

QImage JpegCodec::Decode(const QByteArray& data) {
    // Too short for any JPEG, so the library is never called.
    if (data.size() < 4)
        return {};
    jpeg_decompress_struct info{};
    TErrorManager err{};
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = OnError;
    err.Base.emit_message = OnMessage;
    QImage image;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // A header may claim up to 65500 x 65500 pixels; no camera sends more than this.
    if (quint64(info.image_width) * info.image_height > MaxDecodedPixels) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // The byte order of RGB32 in memory.
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&info);
    // Allocated only after jpeg_start_decompress, which fixes output_width and output_height.
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    while (info.output_scanline < info.output_height) {
        // Each row is decoded straight into the image memory, four bytes per pixel, matching the
        // BGRX or XRGB layout chosen above.
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

bool JpegCodec::WriteFile(const QImage& image, const QString& path, int quality) {
    const QByteArray data = Encode(image, quality);
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    // A failed write makes commit fail and discard the temporary file, so an existing file at path
    // stays as it was.
    return file.commit();
}
