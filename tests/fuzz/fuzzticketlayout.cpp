// A stored ticket layout under the fuzz drivers (fuzz_replay.cpp, fuzz_libfuzzer.cpp): the input
// is written as element keys into the configuration store, then read as the designer reads it
// and drawn, coded and decoded as a print box's ticket.
//
// Input: a flags byte (bit 0 crossed), the number (2 bytes) and the position (1 byte), then
// elements. Each element is a 16-bit mask of the values it holds (in the order of Names below),
// and for each of them a type byte (0 integer, 1 text, 2 boolean, 3 date-time) and its payload:
// an integer or date-time takes 4 bytes (little-endian, as they come), a boolean 1, a text a
// length byte and that many bytes of UTF-8. A "File" text shorter than 8 bytes names one of
// the pictures this entry keeps in the program folder instead.
//
// Checks: what was read lies on the canvas with sane font sizes; the ticket is drawn within
// the paper; an element that cannot be read refuses the ticket; otherwise the print data
// decodes to exactly the drawn lines, and a layout saved from what was read reads the same.

#include "fuzzentry.h"

#include "engine/helpers.h"
#include "store/registry.h"
#include "tickets/ticketlayout.h"
#include "tickets/ticketrender.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void Check(bool ok, int line = __builtin_LINE()) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_ticketlayout: check at line %d failed\n", line);
        std::abort();
    }
}

const QString Names[] = {u"Type"_s,      u"First Text"_s, u"Last Text"_s,   u"Font Name"_s,
                         u"Font Size"_s, u"Font Bold"_s,  u"Font Italic"_s, u"Top"_s,
                         u"Left"_s,      u"Width"_s,      u"Height"_s,      u"File"_s};
constexpr int FileValue = 11;
constexpr int MaxElements = 12;

// The pictures an element can name: a small one, one as wide as the ticket, a file that is not
// a picture, one whose header claims 30000 x 30000 pixels, and files that are not there.
const char* const Pictures[] = {"Obrázky/small.bmp",
                                "Obrázky/wide.bmp",
                                "Obrázky/text.bmp",
                                "Obrázky/huge.bmp",
                                "Obrázky/gone.bmp",
                                "/nonexistent/x.bmp",
                                "",
                                "Obrázky"};

QByteArray HugeBmpHeader() {
    QByteArray bmp(62, '\0');
    const auto put = [&](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 62 + 30000u / 8 * 30000u, 4); // file size as claimed
    put(10, 62, 4);                      // pixel data offset
    put(14, 40, 4);                      // info header
    put(18, 30000, 4);
    put(22, 30000, 4);
    put(26, 1, 2);        // planes
    put(28, 1, 2);        // bits per pixel
    put(54, 0, 4);        // black
    put(58, 0xFFFFFF, 4); // white
    return bmp;
}

void WritePictures() {
    QDir(ProgramFolder()).mkpath(u"Obrázky"_s);
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::white);
    QPainter(&small).fillRect(0, 0, 20, 10, Qt::black);
    small.save(AbsoluteFromProgram(u"Obrázky/small.bmp"_s), "BMP");
    QImage wide(576, 30, QImage::Format_RGB32);
    wide.fill(Qt::black);
    wide.save(AbsoluteFromProgram(u"Obrázky/wide.bmp"_s), "BMP");
    QFile text(AbsoluteFromProgram(u"Obrázky/text.bmp"_s));
    if (text.open(QIODevice::WriteOnly))
        text.write("not a picture");
    QFile huge(AbsoluteFromProgram(u"Obrázky/huge.bmp"_s));
    if (huge.open(QIODevice::WriteOnly))
        huge.write(HugeBmpHeader());
}

// The program folder and a GUI application for the fonts, once per process.
void Prepare() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // On a memory file system where there is one: the store syncs every write.
    static QTemporaryDir home(
        (QFileInfo(u"/dev/shm"_s).isDir() ? u"/dev/shm"_s : QDir::tempPath()) +
        u"/lobrana-fuzz-XXXXXX"_s);
    Check(home.isValid());
    qputenv("LOBRANA_HOME", home.path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "fuzz_ticketlayout";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the statics, it outlives Qt's own.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Check(app != nullptr);
    QDir(ProgramFolder()).mkpath(u"Font"_s);
    QFile::copy(QString::fromUtf8(LOBRANA_FUZZ_NUMBER_FONT),
                AbsoluteFromProgram(u"Font/Out Line Font.ttf"_s));
    WritePictures();
}

class TReader {
public:
    TReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    bool AtEnd() const { return At >= Size; }
    quint32 Take(int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint32(At < Size ? Data[At++] : 0) << (8 * i);
        return v;
    }
    QByteArray TakeBytes(size_t count) {
        count = std::min(count, Size - std::min(At, Size));
        QByteArray bytes(reinterpret_cast<const char*>(Data + At), qsizetype(count));
        At += count;
        return bytes;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

// Writes the input's elements under the key; the number of elements written, -1 when the store
// refused them.
int WriteElements(TReader& in, const QString& key) {
    TStoreBatch batch;
    TRegistry reg;
    Check(reg.OpenKey(key, true));
    ClearSubkeys(reg);
    int count = 0;
    for (; count < MaxElements && !in.AtEnd(); ++count) {
        Check(reg.OpenKey(key + u'\\' + ElementKeyName(count), true));
        const quint32 mask = in.Take(2);
        for (int v = 0; v < int(std::size(Names)); ++v) {
            if (!(mask & (1u << v)))
                continue;
            const QString& name = Names[v];
            switch (in.Take(1) & 3) {
            case 0:
                reg.WriteInteger(name, int(in.Take(4)));
                break;
            case 1: {
                const quint32 length = in.Take(1);
                if (v == FileValue && length < 8)
                    reg.WriteString(name, QString::fromUtf8(Pictures[length]));
                else
                    reg.WriteString(name, QString::fromUtf8(in.TakeBytes(length)));
                break;
            }
            case 2:
                reg.WriteBool(name, in.Take(1) & 1);
                break;
            default: {
                const quint32 raw = in.Take(4);
                reg.WriteDateTime(name, double(int(raw)) / 1000.0);
                break;
            }
            }
        }
    }
    return batch.End() ? count : -1;
}

void CheckOnCanvas(const TElementList& elements) {
    for (const auto& element : elements) {
        Check(element->Left >= 0 && element->Left <= DesignWidth);
        Check(element->Top >= 0 && element->Top <= DesignHeight);
        if (element->IsPicture()) {
            const auto& image = static_cast<const TMyImage&>(*element);
            Check(image.StoredWidth <= DesignWidth && image.StoredHeight <= DesignHeight);
        } else {
            const auto& label = static_cast<const TMyLabel&>(*element);
            Check(label.PointSize >= MinPointSize && label.PointSize <= MaxPointSize);
        }
    }
}

// Draws the layout under the key; the print data when the ticket can be printed, else empty.
QByteArray Draw(TFormPrint& form, const QString& key, const TTicketValues& values, bool crossed,
                QImage* drawn) {
    form.Render(key, BuildTicketLayout, values, crossed);
    Check(form.UsedHeight >= 0 && form.UsedHeight <= TicketHeight);
    Check(form.Platno.size() == QSize(TicketWidth, TicketHeight));
    *drawn = form.Platno.copy(0, 0, TicketWidth, form.UsedHeight);
    if (!form.Unreadable.isEmpty())
        return {};
    const TPrintJob job = EncodeTicket(form.Platno, form.UsedHeight, crossed ? 2 : 1);
    if (!job.Error.isEmpty()) {
        // Only a code too long for the print box; coding itself never fails.
        Check(job.Error.startsWith(u"Lístek je pro tiskárnu příliš velký"_s) && job.Data.isEmpty());
        return {};
    }
    Check(job.Lines == form.UsedHeight && job.Data.endsWith("\x10\x03"));
    return job.Data;
}

// Two-colour drawings of the ticket's width alike dot for dot, whichever index is black.
bool SameDrawing(const QImage& a, const QImage& b) {
    if (a.height() == 0 || b.height() == 0)
        return a.height() == b.height();
    if (a.size() != b.size() || a.format() != QImage::Format_Mono ||
        b.format() != QImage::Format_Mono)
        return false;
    const uchar flip = qGray(a.color(0)) == qGray(b.color(0)) ? 0x00 : 0xFF;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < TicketWidth / 8; ++i)
            if ((a.constScanLine(y)[i] ^ flip) != b.constScanLine(y)[i])
                return false;
    return true;
}

// Two element lists with the same values, in the same order.
bool SameElements(const TElementList& a, const TElementList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const TMyElement& x = *a[i];
        const TMyElement& y = *b[i];
        if (x.IsPicture() != y.IsPicture() || x.Left != y.Left || x.Top != y.Top ||
            x.Width() != y.Width() || x.Height() != y.Height())
            return false;
        if (x.IsPicture()) {
            const auto& p = static_cast<const TMyImage&>(x);
            const auto& q = static_cast<const TMyImage&>(y);
            if (p.FileName != q.FileName || p.IsLoaded() != q.IsLoaded())
                return false;
            continue;
        }
        const auto& p = static_cast<const TMyLabel&>(x);
        const auto& q = static_cast<const TMyLabel&>(y);
        if (p.TextType() != q.TextType() || p.Caption() != q.Caption() ||
            p.FirstText() != q.FirstText() || p.LastText() != q.LastText() ||
            p.FontName != q.FontName || p.PointSize != q.PointSize || p.Bold != q.Bold ||
            p.Italic != q.Italic)
            return false;
    }
    return true;
}

} // namespace

// The font library keeps what it looked up for the life of the process, unreachable to the
// leak checker; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    Prepare();
    TReader in(data, size);
    const quint32 flags = in.Take(1);
    TTicketValues values;
    values.Number = int(in.Take(2));
    values.Position = int(in.Take(1));
    values.Arrival = 45700.35;
    values.Appointment = (flags & 2) ? u"8:45-9:00"_s : QString();
    values.Note = u"Jana Nováková"_s;
    const bool crossed = flags & 1;
    const QString key = RootKeyPath() + u"\\Queues\\001\\Ticket"_s;
    const int written = WriteElements(in, key);
    if (written < 0)
        return 0;

    // As the designer reads it.
    TLayoutRead read = ReadLayout(key, BuildTicketLayout);
    Check(read.IsDefault == (written == 0));
    CheckOnCanvas(read.Elements);

    // As a print box's ticket.
    static TFormPrint form;
    QImage drawn;
    const QByteArray print = Draw(form, key, values, crossed, &drawn);
    const bool unreadable = !form.Unreadable.isEmpty();
    Check(unreadable == (int(read.Elements.size()) < written));
    if (!print.isEmpty()) {
        QString error;
        const QImage printed = DecodePrintData(print, &error);
        Check(error.isEmpty());
        Check(SameDrawing(printed, drawn));
    }
    if (unreadable)
        return 0;

    // Saved again from what was read (when it lies on the canvas), it reads the same.
    QList<int> outside;
    if (!WriteLayout(key, read.Elements, &outside)) {
        Check(!outside.isEmpty());
        return 0;
    }
    const TLayoutRead again = ReadLayout(key, BuildTicketLayout);
    Check(again.Problems.size() <= read.Problems.size());
    Check(SameElements(again.Elements, read.Elements));
    return 0;
}
