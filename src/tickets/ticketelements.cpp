/*
 * Turns stored layout values into the two ticket element kinds and back. A TMyLabel keeps a point
 * size scaled from the stored "Font Size" by the screen's dpi, and rebuilds its shown caption from
 * first, middle and last text whenever one of them or its kind changes; its size comes from the
 * metrics of the font TTicketFonts::Make returns. A TMyImage loads its file once, in the
 * constructor, and reduces it to black and white through MakeMonoImage. Shown and Paint then
 * recolour copies of that bitmap without changing the kept one. Write emits the values that
 * FromKey and the layout reader expect.
 */
#include "tickets/ticketelements.h"

#include "engine/datetime.h"
#include "engine/helpers.h"
#include "store/registry.h"
#include "tickets/ticketfonts.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

// Clamping before the cast keeps the conversion defined for values beyond int; with the default
// rounding mode 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    // The default rounding mode takes halves to even.
    return int(std::clamp(std::nearbyint(value), double(INT_MIN), double(INT_MAX)));
}

// Example: 13 points on a 120-dpi screen store as 13 * 120 / 96 = 16.25, rounded to 16.
int StoredFontSize(int pointSize, int dpi) {
    return RoundHalfEven(double(pointSize) * dpi / ReferenceDpi);
}

// Inverse of StoredFontSize: 16 stored at 120 dpi reads back as 16 * 96 / 120 = 12.8, rounded to
// 13. A dpi of 0 or less takes the stored value unchanged.
int PointSizeFromStored(int stored, int dpi) {
    return dpi > 0 ? RoundHalfEven(double(stored) * ReferenceDpi / dpi) : stored;
}

// --- TMyLabel

QString TMyLabel::KindCaption(int kind) {
    // Indexed by kind in the order of the Kinds enum; any kind outside 0..KindCount-1 gets an
    // empty caption.
    static const QString captions[KindCount] = {u"Normální"_s, u"Příchod"_s, u"Pořadí"_s,
                                                u"Termín"_s,   u"Číslo"_s,   u"Identifikace"_s};
    return kind >= 0 && kind < KindCount ? captions[kind] : QString();
}

// A placeholder shaped like the value the kind prints, so the designer can size the element;
// Normal and unknown kinds have none.
QString TMyLabel::Sample(int kind) {
    switch (kind) {
    case Arrival:
        return u"99.99.9999 v 99:99"_s;
    case Position:
        return u"999."_s;
    case Appointment:
        return u"99:99-99:99"_s;
    case Number:
        return u"999"_s;
    case Identification:
        return u"Jméno pacienta"_s;
    default:
        return {};
    }
}

QString TMyLabel::ArrivalText(double arrival) {
    const QDateTime t = DateTimeNumber::ToDateTime(arrival);
    // Day, month and hour carry no leading zero; minutes always have two digits.
    return t.toString(u"d.M.yyyy"_s) + u" v "_s + t.toString(u"H:mm"_s);
}

// The stored size becomes a point size first and is clamped only afterwards, so Write can convert
// it back with the same Dpi.
TMyLabel::TMyLabel(const QString& fontName, int storedSize, bool bold, bool italic,
                   const QString& firstText, const QString& lastText, int top, int left, int kind,
                   int dpi)
    : FontName(fontName),
      PointSize(std::clamp(PointSizeFromStored(storedSize, dpi), MinPointSize, MaxPointSize)),
      Bold(bold), Italic(italic), Dpi(dpi) {
    Left = left;
    Top = top;
    Kind = quint8(kind);
    First = firstText;
    Last = lastText;
    // Without this the caption stays empty, since Shown is built only by UpdateCaption.
    ShowSample();
}

std::unique_ptr<TMyLabel> TMyLabel::FromKey(TRegistry& key, int dpi, QString* error) {
    for (const QString& name :
         {u"Type"_s, u"Left"_s, u"Top"_s, u"Font Size"_s, u"Font Bold"_s, u"Font Italic"_s}) {
        // Each of the six must be an integer or bool value; the string values are read without
        // such a check.
        const TValueType type = key.GetDataType(name);
        if (type != TValueType::Integer && type != TValueType::Bool) {
            *error = u"%1: the value \"%2\" is missing"_s.arg(key.CurrentPath(), name);
            return nullptr;
        }
    }
    // Read unsigned, so a negative Type such as a picture's -1 becomes a large value and is
    // refused here.
    const auto kind = quint32(key.ReadInteger(u"Type"_s));
    if (kind >= KindCount) {
        *error = u"%1: not a text element"_s.arg(key.CurrentPath());
        return nullptr;
    }
    // The top left corner is clamped onto the canvas; the far edge can still run off it, which
    // ElementsOutsideCanvas reports on saving.
    const int left = std::clamp(key.ReadInteger(u"Left"_s), 0, DesignWidth);
    const int top = std::clamp(key.ReadInteger(u"Top"_s), 0, DesignHeight);
    const QString fontName = key.ReadString(u"Font Name"_s);
    const int size = key.ReadInteger(u"Font Size"_s);
    const bool bold = key.ReadInteger(u"Font Bold"_s) != 0;
    const bool italic = key.ReadInteger(u"Font Italic"_s) != 0;
    const QString first = key.ReadString(u"First Text"_s);
    const QString last = key.ReadString(u"Last Text"_s);
    return std::make_unique<TMyLabel>(fontName, size, bold, italic, first, last, top, left,
                                      int(kind), dpi);
}

QFont TMyLabel::Font() const {
    return TTicketFonts::Make(FontName, PointSize, Bold, Italic);
}

// Only the shown caption is measured, so the width changes with every caption update, while Height
// depends on the font alone.
int TMyLabel::Width() const {
    return QFontMetrics(Font()).horizontalAdvance(Shown);
}

int TMyLabel::Height() const {
    return QFontMetrics(Font()).height();
}

bool TMyLabel::Write(TRegistry& key) const {
    return key.WriteInteger(u"Type"_s, Kind) && key.WriteString(u"First Text"_s, First) &&
           key.WriteString(u"Last Text"_s, Last) && key.WriteString(u"Font Name"_s, FontName) &&
           key.WriteInteger(u"Font Size"_s, StoredFontSize(PointSize, Dpi)) &&
           key.WriteInteger(u"Font Bold"_s, Bold ? 1 : 0) &&
           key.WriteInteger(u"Font Italic"_s, Italic ? 1 : 0) && key.WriteInteger(u"Top"_s, Top) &&
           key.WriteInteger(u"Left"_s, Left);
}

std::unique_ptr<TMyElement> TMyLabel::Clone() const {
    return std::make_unique<TMyLabel>(*this);
}

void TMyLabel::Paint(QPainter& painter, QPoint at) const {
    const QFont font = Font();
    painter.setFont(font);
    painter.setPen(FontColor());
    // drawText takes a baseline, so adding the ascent puts the text's top at `at`.
    painter.drawText(QPointF(at.x(), at.y() + QFontMetrics(font).ascent()), Shown);
}

void TMyLabel::SetTextType(int kind) {
    Kind = quint8(kind);
    UpdateCaption();
}

void TMyLabel::SetFirstText(const QString& text) {
    First = text;
    UpdateCaption();
}

void TMyLabel::SetMiddleText(const QString& text) {
    Middle = text;
    UpdateCaption();
}

void TMyLabel::SetLastText(const QString& text) {
    Last = text;
    UpdateCaption();
}

// A Normal label keeps whatever Middle it had; every other kind replaces it with its sample.
void TMyLabel::ShowSample() {
    if (Kind != Normal)
        Middle = Sample(Kind);
    UpdateCaption();
}

void TMyLabel::FillValues(const TTicketValues& values) {
    // A Normal label keeps its text; each other kind puts its value into Middle, e.g. Position 3
    // gives "3.".
    switch (Kind) {
    case Arrival:
        Middle = ArrivalText(values.Arrival);
        break;
    case Position:
        Middle = QString::number(values.Position) + u'.';
        break;
    case Appointment: // empty without an estimate
        Middle = values.Appointment;
        break;
    case Number:
        Middle = QString::number(values.Number);
        break;
    case Identification:
        Middle = values.Note;
        break;
    default:
        break;
    }
    UpdateCaption();
}

// Normal shows First alone. Other kinds join First, Middle and Last with one space between
// non-empty parts: "Jste", "3.", "ve frontě" gives "Jste 3. ve frontě", while an empty First and
// Last around Middle "42" give just "42".
void TMyLabel::UpdateCaption() {
    Shown = First;
    if (Kind == Normal)
        return;
    for (const QString& part : {Middle, Last}) {
        if (!Shown.isEmpty() && !part.isEmpty())
            Shown += u' ';
        Shown += part;
    }
}

// --- TMyImage

QImage MakeMonoImage(const QImage& source) {
    // ARGB32 keeps alpha unpremultiplied, so qGray and qAlpha below read the pixel's own values.
    QImage gray = source.convertToFormat(QImage::Format_ARGB32);
    // Transparent parts are paper.
    QImage flat(gray.size(), QImage::Format_RGB32);
    if (gray.isNull() || flat.isNull()) // too large to hold
        return {};
    flat.fill(Qt::white);
    for (int y = 0; y < gray.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(gray.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Composites over white: gray 100 at alpha 128 becomes (100 * 128 + 255 * 127) / 255 =
            // 177, hence white; alpha 0 always gives 255.
            const int g = (qGray(in[x]) * a + 255 * (255 - a)) / 255;
            out[x] = g < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    // Every pixel is already pure black or white, so the threshold conversion only packs them into
    // bits.
    QImage mono = flat.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    if (mono.isNull())
        return {};
    // Index 0 black, index 1 white, whatever table the conversion chose.
    if (mono.colorCount() == 2 && qGray(mono.color(0)) > qGray(mono.color(1)))
        mono.invertPixels();
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return mono;
}

TMyImage::TMyImage(int width, int height, int top, int left, const QString& fileName)
    : FileName(AbsoluteFromProgram(NormalizeStoredPath(fileName))), StoredWidth(width),
      StoredHeight(height) {
    Left = left;
    Top = top;
    if (FileName.isEmpty())
        return;
    // The size is looked at before the pixels are read: a picture of more than MaxPicturePixels
    // is not loaded (its colour copy alone would take more than 64 MB).
    QImageReader reader(FileName);
    const QSize size = reader.size();
    // The product is taken in 64 bits, as 65536 x 65536 would overflow int. Example: 5000 x 4000 =
    // 20,000,000 exceeds 16,777,216 and stays unloaded.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxPicturePixels)
        return;
    QImage loaded;
    // A failed read leaves Picture null, so IsLoaded is false and Paint draws the crossed frame.
    if (reader.read(&loaded))
        Picture = MakeMonoImage(loaded);
}

int TMyImage::Width() const {
    // With no stored size and no picture this gives 0, as a null QImage has no width.
    return StoredWidth > 0 ? StoredWidth : Picture.width();
}

int TMyImage::Height() const {
    return StoredHeight > 0 ? StoredHeight : Picture.height();
}

bool TMyImage::Write(TRegistry& key) const {
    // ReadElement reads Type unsigned and takes -1 for a picture. The effective size is written,
    // so a natural size becomes a stored one on the next load.
    return key.WriteInteger(u"Type"_s, -1) && key.WriteInteger(u"Top"_s, Top) &&
           key.WriteInteger(u"Left"_s, Left) && key.WriteInteger(u"Width"_s, Width()) &&
           key.WriteInteger(u"Height"_s, Height()) &&
           key.WriteString(u"File"_s, RelativeToProgram(FileName));
}

QImage TMyImage::Shown() const {
    QImage shown = Picture;
    if (IsHighlighted() && !shown.isNull())
        shown.setColor(0, TintColor().rgb());
    return shown;
}

std::unique_ptr<TMyElement> TMyImage::Clone() const {
    return std::make_unique<TMyImage>(*this);
}

void TMyImage::Paint(QPainter& painter, QPoint at) const {
    const QRect target(at, QSize(Width(), Height()));
    if (IsLoaded()) {
        // White is see-through, as on paper, where the picture only adds ink.
        QImage shown = Shown();
        // The colour table may carry alpha, so white pixels draw as nothing; drawImage scales the
        // picture into the element's size.
        shown.setColor(1, qRgba(0, 0, 0, 0));
        painter.drawImage(target, shown);
        return;
    }
    painter.setPen(QPen(IsHighlighted() ? TintColor() : QColor(Qt::black), 1, Qt::DashLine));
    // A one-pixel pen strokes a rectangle one pixel wider and taller than its size, so the
    // rectangle is shrunk to stay within Width x Height.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
    painter.drawLine(target.topLeft(), target.bottomRight());
    painter.drawLine(target.topRight(), target.bottomLeft());
}
