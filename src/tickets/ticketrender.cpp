#include "tickets/ticketrender.h"

#include "codec/monoimage.h"
#include "engine/candidate.h"
#include "tickets/ticketnodes.h"
#include "tickets/ticketvalues.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace lobrana::tickets;

TFormPrint::TFormPrint() : Platno(TicketWidth, TicketHeight, QImage::Format_Mono) {
    Platno.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    Platno.setDotsPerMeterX(3780); // 96 per inch, as the design canvas
    Platno.setDotsPerMeterY(3780);
    Clear();
}

void TFormPrint::Clear() {
    Platno.fill(1);
    UsedHeight = 0;
    Problems.clear();
    Unreadable.clear();
}

void TFormPrint::Render(const QString& layoutKey, TLayoutBuilder defaultLayout,
                        const TTicketValues& values, bool crossed) {
    Clear();
    Values = values;
    const TLayoutCache::TLayout& layout = Layouts.Get(layoutKey, defaultLayout);
    Problems = layout.Problems;
    Unreadable = layout.Unreadable;
    for (const auto& element : layout.Elements) {
        // Drawing fills in the values and scales the font: a copy takes them.
        const std::unique_ptr<TMyElement> copy = element->Clone();
        Draw(*copy);
    }
    if (crossed)
        Cross();
}

void TFormPrint::RenderElements(const TElementRefs& elements, const TTicketValues& values) {
    Clear();
    Values = values;
    for (const TMyElement* element : elements) {
        // Drawing fills in the values and scales the font: a copy takes them.
        const std::unique_ptr<TMyElement> copy = element->Clone();
        if (copy->IsPicture() && !static_cast<const TMyImage&>(*copy).IsLoaded())
            Problems.append(u"the picture \"%1\" cannot be loaded"_s.arg(
                static_cast<const TMyImage&>(*copy).FileName));
        Draw(*copy);
    }
}

void TFormPrint::Draw(TMyElement& element) {
    if (element.IsPicture())
        DrawPicture(static_cast<const TMyImage&>(element));
    else
        DrawLabel(static_cast<TMyLabel&>(element));
}

void TFormPrint::RenderBlank(bool crossed) {
    Clear();
    UsedHeight = TicketWidth;
    if (crossed)
        Cross();
}

namespace {

// The largest point size up to `start` at which the label is at most `widest` wide (1 when
// none is), measured a few times rather than tried one size after another: a proportional
// first guess, then halving the range that is left. Widths grow with the size.
int FittedPointSize(TMyLabel& label, int start, int widest) {
    const auto fits = [&](int size) {
        label.PointSize = size;
        return label.Width() <= widest;
    };
    if (start <= MinPointSize || fits(start))
        return std::max(start, MinPointSize);
    int low = MinPointSize; // fits, or nothing does
    int high = start;       // too wide
    const int width = label.Width();
    const int guess = width > 0 ? int(qint64(start) * widest / width) : low;
    if (guess > low && guess < high) {
        if (fits(guess)) {
            low = guess;
            if (guess + 1 < high && !fits(guess + 1))
                high = guess + 1;
        } else {
            high = guess;
            if (guess - 1 > low && fits(guess - 1))
                low = guess - 1;
        }
    }
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

} // namespace

void TFormPrint::DrawLabel(TMyLabel& label) {
    if (Platno.isNull())
        return;
    // Stored values were kept on the canvas as they were read; these hold whatever made it.
    label.PointSize = std::clamp(label.PointSize, MinPointSize, MaxPointSize);
    const int designLeft = std::clamp(label.Left, 0, DesignWidth);
    const int designWidth = label.Width(); // with the sample of its kind
    // Twice the size and a tenth, as long as the text stays within twice its design width.
    label.PointSize =
        FittedPointSize(label, RoundHalfEven(label.PointSize * 2 * 1.1), 2 * designWidth);
    const int top = 2 * std::clamp(label.Top, 0, DesignHeight);
    label.FillValues(Values);
    const QFont font = label.Font();
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(label.Caption());
    // Where the element stood between the canvas' edges, it stands between the ticket's: a
    // left-aligned one stays left, a centred one centred, a right-aligned one right. An element
    // as wide as the canvas or wider starts at the edge.
    int left = 0;
    if (designWidth < DesignWidth && width < TicketWidth)
        left =
            RoundHalfEven(double(designLeft) / (DesignWidth - designWidth) * (TicketWidth - width));
    QPainter painter(&Platno);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(left, top + metrics.ascent()), label.Caption());
    UsedHeight = std::clamp(std::max(UsedHeight, top + metrics.height()), 0, TicketHeight);
}

void TFormPrint::DrawPicture(const TMyImage& image) {
    const QImage& picture = image.Bitmap();
    if (picture.isNull() || picture.format() != QImage::Format_Mono || Platno.isNull())
        return;
    // In 64 bits: the values are whatever the element holds.
    const qint64 left = 2 * qint64(image.Left);
    const qint64 top = 2 * qint64(image.Top);
    const qint64 width = 2 * qint64(image.Width());
    const qint64 height = 2 * qint64(image.Height());
    if (width <= 0 || height <= 0)
        return;
    // Only the part on the ticket is drawn, each dot from the picture's pixel under its centre.
    // AND: the picture's black blackens the ticket, its white leaves it as it is.
    const qint64 x0 = std::max<qint64>(left, 0);
    const qint64 x1 = std::min<qint64>(left + width, TicketWidth);
    const qint64 y0 = std::max<qint64>(top, 0);
    const qint64 y1 = std::min<qint64>(top + height, TicketHeight);
    for (qint64 y = y0; y < y1; ++y) {
        const qint64 sy = ((y - top) * 2 + 1) * picture.height() / (2 * height);
        const uchar* in = picture.constScanLine(int(sy));
        uchar* out = Platno.scanLine(int(y));
        for (qint64 x = x0; x < x1; ++x) {
            const qint64 sx = ((x - left) * 2 + 1) * picture.width() / (2 * width);
            const bool white = (in[sx >> 3] >> (7 - (sx & 7))) & 1;
            if (!white)
                out[x >> 3] = uchar(out[x >> 3] & ~(0x80 >> (x & 7)));
        }
    }
    UsedHeight =
        int(std::clamp<qint64>(std::max<qint64>(UsedHeight, top + height), 0, TicketHeight));
}

void TFormPrint::Cross() {
    QPainter painter(&Platno);
    painter.setPen(QPen(Qt::black, 5));
    painter.drawLine(0, 0, TicketWidth, UsedHeight);
    painter.drawLine(TicketWidth, 0, 0, UsedHeight);
}

TPrintJob EncodeTicket(const QImage& image, int lines, int mode) {
    TPrintJob job;
    job.Mode = mode;
    job.Lines = std::clamp(lines, 0, image.height());
    if (job.Lines == 0) {
        // Nothing drawn: no line at all (a line count of 0 would code the whole image).
        job.Data = QByteArray::fromHex("1003");
        return job;
    }
    const TMhBitmap bitmap{
        image.width(), image.height(), int(image.bytesPerLine()), image.constBits(),
        image.format() == QImage::Format_Mono && qGray(image.color(1)) > qGray(image.color(0))};
    QByteArray data;
    data.reserve(PrintDataLimit);
    const int size =
        image.format() == QImage::Format_Mono
            ? EncodeG3(bitmap, PrintDataLimit, data, mhOmitLastWhite | mhDleFraming, job.Lines)
            : -1;
    if (size < 0)
        job.Error = u"Lístek se nepodařilo zakódovat"_s;
    else if (size > PrintDataLimit)
        job.Error = u"Lístek je pro tiskárnu příliš velký (%1 bajtů)"_s.arg(size);
    else
        job.Data = data;
    return job;
}

namespace {

// The form's drawing as print data, with what was left out of it. A drawing that lacks an
// element that could not be read is not printed: it may be the ticket's number.
TPrintJob EncodeForm(const TFormPrint& form, int mode) {
    TPrintJob job;
    if (form.Unreadable.isEmpty()) {
        job = EncodeTicket(form.Platno, form.UsedHeight, mode);
    } else {
        job.Mode = mode;
        job.Error = u"Lístek nelze vytisknout: jeho prvek %1 nelze přečíst"_s.arg(
            form.Unreadable.join(u", "_s));
    }
    job.Problems = form.Problems;
    return job;
}

} // namespace

TPrintJob MakeTicketPrintJob(TFormPrint& form, const TCandidate* candidate, bool crossed,
                             const QDateTime& now) {
    if (!candidate) {
        form.RenderBlank(crossed);
    } else {
        const TSetupNode* layout = candidate->Layout;
        form.Render(layout ? layout->KeyPath() : QString(), DefaultLayoutOf(layout),
                    TicketValuesFor(*candidate, now), crossed);
    }
    return EncodeForm(form, crossed ? 2 : 1);
}

TPrintJob MakeLayoutPrintJob(TFormPrint& form, const TElementRefs& elements,
                             const TTicketValues& values) {
    form.RenderElements(elements, values);
    return EncodeForm(form, 1);
}

QImage DecodePrintData(const QByteArray& data, QString* error) {
    const TDleResult framed = UnframeDle(data);
    if (!framed.terminated || framed.malformed) {
        *error = u"print data without a sound 0x10 0x03 ending"_s;
        return {};
    }
    const TMhImage decoded = DecodeMH(framed.code, TicketWidth);
    if (!decoded.error.isEmpty() || decoded.badLines > 0) {
        *error = decoded.error.isEmpty() ? u"%1 bad lines"_s.arg(decoded.badLines) : decoded.error;
        return {};
    }
    return ToMonoImage(decoded);
}
