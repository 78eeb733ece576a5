// Ticket figures: drawing and coding one default ticket, and the print data coder against
// libtiff's Group 3 one-dimensional encoder on the same 576 x 1320 bitmaps.
#include "codec/modifiedhuffman.h"
#include "engine/helpers.h"
#include "store/registry.h"
#include "tickets/ticketrender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace lobrana::tickets;
using namespace Qt::StringLiterals;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An in-memory file for libtiff, so that only its coding is timed.
struct TMemoryFile {
    std::vector<char> bytes;
    toff_t at = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<TMemoryFile*>(h);
    const auto n = std::min<tmsize_t>(size, tmsize_t(f->bytes.size()) - tmsize_t(f->at));
    if (n <= 0)
        return 0;
    std::memcpy(buf, f->bytes.data() + f->at, size_t(n));
    f->at += toff_t(n);
    return n;
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<TMemoryFile*>(h);
    if (f->at + toff_t(size) > f->bytes.size())
        f->bytes.resize(size_t(f->at + toff_t(size)));
    std::memcpy(f->bytes.data() + f->at, buf, size_t(size));
    f->at += toff_t(size);
    return size;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<TMemoryFile*>(h);
    f->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->at + off : f->bytes.size() + off;
    return f->at;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<TMemoryFile*>(h)->bytes.size();
}
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Codes the rows (a set bit black) with libtiff; returns the coded strip's size, -1 on failure.
tmsize_t LibtiffEncode(const QByteArray& blackRows, int width, int height) {
    TMemoryFile file;
    file.bytes.reserve(1 << 20);
    TIFF* tif = TIFFClientOpen("bench", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                               MemMap, MemUnmap);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    QByteArray rows = blackRows; // libtiff may scribble on its input
    tmsize_t coded = -1;
    if (TIFFWriteEncodedStrip(tif, 0, rows.data(), rows.size()) >= 0) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts)
            coded = tmsize_t(counts[0]);
    }
    TIFFClose(tif);
    return coded;
}

// A busy bitmap: runs of every length, as a detailed picture makes.
QImage Busy(quint32 seed) {
    QImage image(TicketWidth, TicketHeight, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    QRandomGenerator random(seed);
    for (int y = 0; y < TicketHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < TicketWidth;) {
            const int run = 1 + int(random.bounded(y % 3 ? 40 : 300));
            if (random.bounded(2))
                for (int i = x; i < std::min(x + run, TicketWidth); ++i)
                    row[i >> 3] = uchar(row[i >> 3] & ~(0x80 >> (i & 7)));
            x += run;
        }
    }
    return image;
}

double Ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("LOBRANA_HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    PrepareProgramFolder(); // the ticket font

    // Drawing and coding one default ticket, as a button press does.
    TFormPrint form;
    const TTicketValues values{123, 4, 45700.35, {}, {}};
    const QString key = RootKeyPath() + u"\\Queues\\001\\Ticket"_s;
    std::vector<double> times;
    int bytes = 0;
    for (int i = 0; i < 101; ++i) {
        QElapsedTimer timer;
        timer.start();
        form.Render(key, BuildTicketLayout, values, false);
        const TPrintJob job = EncodeTicket(form.Platno, form.UsedHeight, 1);
        if (i > 0) // the first one loads the fonts
            times.push_back(Ms(timer));
        bytes = int(job.Data.size());
    }
    std::printf("render and code one default ticket: median %.2f ms over 100 (goal < 20 ms), "
                "%d lines, %d bytes\n",
                Median(times), form.UsedHeight, bytes);

    // The coder alone against libtiff on whole 576 x 1320 bitmaps: the default ticket and busy
    // pictures. The ratio compares the same work: every run coded, one end of line per line.
    const std::vector<QImage> bitmaps = {form.Platno, Busy(1), Busy(2)};
    const char* names[] = {"default ticket", "busy picture 1", "busy picture 2"};
    for (size_t b = 0; b < bitmaps.size(); ++b) {
        const QImage& image = bitmaps[b];
        const int stride = int(image.bytesPerLine());
        QByteArray blackRows(qsizetype(stride) * TicketHeight, '\0');
        for (int y = 0; y < TicketHeight; ++y)
            for (int i = 0; i < stride; ++i)
                blackRows[y * stride + i] = char(~image.constScanLine(y)[i]);
        const TMhBitmap bitmap{TicketWidth, TicketHeight, stride, image.constBits(), true};
        std::vector<double> ours, ticketPath, theirs;
        int ourBytes = 0;
        int ticketBytes = 0;
        tmsize_t theirBytes = 0;
        QByteArray out;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer timer;
            timer.start();
            ourBytes = EncodeG3(bitmap, 1 << 24, out, 0, 0);
            ours.push_back(Ms(timer));
            timer.start();
            ticketBytes = EncodeG3(bitmap, 1 << 24, out, mhOmitLastWhite | mhDleFraming, 0);
            ticketPath.push_back(Ms(timer));
            timer.start();
            theirBytes = LibtiffEncode(blackRows, TicketWidth, TicketHeight);
            theirs.push_back(Ms(timer));
        }
        const double a = Median(ours), t = Median(theirs);
        std::printf("%s: coder %.3f ms (%d bytes; ticket options %.3f ms, %d bytes), libtiff G3 "
                    "1-D %.3f ms (%lld bytes), libtiff time / coder time %.2f (goal >= 1)\n",
                    names[b], a, ourBytes, Median(ticketPath), ticketBytes, t,
                    qlonglong(theirBytes), t / a);
    }

    // A stored layout of five texts and a picture, drawn and coded for one press after another:
    // read from the store at every press (each element's values, the picture's file), and read
    // once and kept while nothing changes.
    {
        const QString stored = RootKeyPath() + u"\\Queues\\001\\Stored ticket"_s;
        TElementList layout;
        BuildDenyLayout([&](std::unique_ptr<TMyElement> e) { layout.push_back(std::move(e)); });
        QImage logo(200, 80, QImage::Format_RGB32);
        logo.fill(Qt::white);
        for (int y = 0; y < 80; y += 8)
            for (int x = y % 16; x < 200; x += 16)
                logo.setPixel(x, y, qRgb(0, 0, 0));
        const QString logoFile = AbsoluteFromProgram(u"Obrázky/logo.bmp"_s);
        QDir().mkpath(QFileInfo(logoFile).path());
        logo.save(logoFile, "BMP");
        layout.emplace_back(new TMyImage(200, 80, 300, 44, logoFile));
        QList<int> outside;
        if (!WriteLayout(stored, layout, &outside))
            std::printf("the stored layout could not be written\n");
        std::vector<double> everyPress, kept;
        const int readsBefore = form.Layouts.Reads();
        int storedLines = 0;
        for (int i = 0; i < 101; ++i) {
            QElapsedTimer timer;
            timer.start();
            form.Clear();
            form.Values = values;
            CreateLayout(
                stored, BuildTicketLayout, ReferenceDpi,
                [&](std::unique_ptr<TMyElement> e) { form.Draw(*e); }, &form.Problems,
                &form.Unreadable);
            EncodeTicket(form.Platno, form.UsedHeight, 1);
            if (i > 0)
                everyPress.push_back(Ms(timer));
            timer.start();
            form.Render(stored, BuildTicketLayout, values, false);
            const TPrintJob job = EncodeTicket(form.Platno, form.UsedHeight, 1);
            if (i > 0)
                kept.push_back(Ms(timer));
            storedLines = job.Lines;
        }
        std::printf("render and code a stored ticket (5 texts, a picture), %d lines: median "
                    "%.2f ms with the layout read at every press, %.2f ms with it read once and "
                    "kept (%d store reads of it over 101 presses)\n",
                    storedLines, Median(everyPress), Median(kept),
                    form.Layouts.Reads() - readsBefore);
    }

    // A text at the largest size a layout can hold, fitted into twice its design width: the
    // print size is found in a few measurements, not one size after another.
    std::vector<double> fits;
    int fitted = 0;
    for (int i = 0; i < 21; ++i) {
        TMyLabel label(u"Arial"_s, MaxPointSize, true, false, u"Vstupte po vyvolání čísla"_s, {}, 0,
                       0, TMyLabel::Normal);
        QElapsedTimer timer;
        timer.start();
        form.Clear();
        form.DrawLabel(label);
        if (i > 0)
            fits.push_back(Ms(timer));
        fitted = label.PointSize;
    }
    std::printf("draw a text stored at %d points: median %.2f ms over 20 (goal < 50 ms), "
                "printed at %d points\n",
                MaxPointSize, Median(fits), fitted);

    return 0;
}
