#include "tickets/ticketrender.h"

#include "engine/candidate.h"
#include "tickets/modifiedhuffman.h"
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
}

void TFormPrint::Render(const QString& layoutKey, TLayoutBuilder defaultLayout,
                        const TTicketValues& values, bool crossed) {
    Clear();
    Values = values;
    const TElementSink draw = [this](std::unique_ptr<TMyElement> element) { Draw(*element); };
    if (layoutKey.isEmpty())
        defaultLayout(draw);
    else
        CreateLayout(layoutKey, defaultLayout, ReferenceDpi, draw, &Problems);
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

void TFormPrint::DrawLabel(TMyLabel& label) {
    const int designWidth = label.Width(); // with the sample of its kind
    label.PointSize = RoundHalfEven(label.PointSize * 2 * 1.1);
    while (label.PointSize > 1 && label.Width() > 2 * designWidth)
        --label.PointSize;
    const int top = 2 * label.Top;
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
            RoundHalfEven(double(label.Left) / (DesignWidth - designWidth) * (TicketWidth - width));
    QPainter painter(&Platno);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(left, top + metrics.ascent()), label.Caption());
    UsedHeight = std::clamp(std::max(UsedHeight, top + metrics.height()), 0, TicketHeight);
}

void TFormPrint::DrawPicture(const TMyImage& image) {
    if (!image.IsLoaded())
        return;
    const QRect target(2 * image.Left, 2 * image.Top, 2 * image.Width(), 2 * image.Height());
    if (target.isEmpty())
        return;
    // AND: the picture's black blackens the ticket, its white leaves it as it is.
    const QImage picture =
        image.Bitmap().scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QRect visible = target.intersected(Platno.rect());
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const uchar* in = picture.constScanLine(y - target.top());
        uchar* out = Platno.scanLine(y);
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const int px = x - target.left();
            const bool white = (in[px >> 3] >> (7 - (px & 7))) & 1;
            if (!white)
                out[x >> 3] = uchar(out[x >> 3] & ~(0x80 >> (x & 7)));
        }
    }
    UsedHeight = std::clamp(std::max(UsedHeight, target.bottom() + 1), 0, TicketHeight);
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

// The form's drawing as print data, with what was left out of it.
TPrintJob EncodeForm(const TFormPrint& form, int mode) {
    TPrintJob job = EncodeTicket(form.Platno, form.UsedHeight, mode);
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
