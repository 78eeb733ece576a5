/*
 * Paints the status pictures and drives the status line of a print box or queue. The nine 32×32
 * pictures are painted once, on first use, into a shared list whose order is the picture index
 * LookFor returns. Every change of paper, printer or warning state goes through Redraw, which asks
 * LookFor for the text, colour, weight and picture and applies them to the labels. A left click
 * released inside the frame emits Clicked.
 */
#include "operator/printerframe.h"

#include "engine/stationmessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the pictures and by the texts that LookFor returns.
const QColor Orange(255, 102, 0);
const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);

// Every picture starts from this transparent 32×32 canvas.
QImage Blank() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A paper roll seen from its end: the paper as a ring around the core, thicker the more paper
// is left (0 none).
QImage Roll(int paperWidth, const QColor& mark) {
    // Radii grow outward from the core: paperWidth 10 gives an outer circle of radius 15, which
    // fills the picture, with rings at 8, 11 and 14; paperWidth 3 gives radius 8 and no rings,
    // because the first ring at 8 is not below 8. The core is drawn afterwards, over the paper's
    // middle.
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 15.5 puts the centre in the middle of the 32 pixels.
    const QPointF centre(15.5, 15.5);
    const qreal core = 5;
    if (paperWidth > 0) {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(centre, core + paperWidth, core + paperWidth);
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.setBrush(Qt::NoBrush);
        for (int r = int(core) + 3; r < core + paperWidth; r += 3)
            p.drawEllipse(centre, r, r);
    }
    p.setPen(QPen(QColor(120, 80, 40), 1));
    p.setBrush(QColor(190, 150, 100));
    p.drawEllipse(centre, core, core);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 2, 2);
    if (mark.isValid()) {
        // A coloured badge at the lower right says how things stand.
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QPointF(25, 25), 6, 6);
    }
    return image;
}

// A middling roll, picture 0, with a question mark over it.
QImage Question() {
    QImage image = Roll(7, {});
    QPainter p(&image);
    QFont font(u"Sans"_s);
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, u"?"_s);
    return image;
}

// The bare core, crossed out in red.
QImage Empty() {
    QImage image = Roll(0, {});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Red, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(27, 27));
    p.drawLine(QPointF(27, 5), QPointF(5, 27));
    return image;
}

// A ticket printer: the body with its slot, and a ticket coming out when busy.
void Printer(QPainter& p, bool ticket) {
    p.setRenderHint(QPainter::Antialiasing);
    // The ticket is drawn before the body so that the body, whose top is at 12.5, hides the
    // ticket's lowest 2 pixels and the ticket seems to come out of the slot.
    if (ticket) {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9.5, 2.5, 13, 12));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(12, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(12, 9.5), QPointF(18, 9.5));
    }
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(110, 120, 140));
    p.drawRoundedRect(QRectF(2.5, 12.5, 27, 15), 3, 3);
    p.setBrush(QColor(30, 30, 40));
    p.drawRect(QRectF(7.5, 13.5, 17, 2));
    // The light is green only while a ticket is out.
    p.setBrush(ticket ? Green : QColor(80, 80, 80));
    p.drawEllipse(QPointF(24.5, 22.5), 2, 2);
}

QImage PrinterBusy() {
    QImage image = Blank();
    QPainter p(&image);
    Printer(p, true);
    return image;
}

QImage PrinterFault() {
    QImage image = Blank();
    QPainter p(&image);
    // The printer is drawn without a ticket and then covered by a triangle running from the top
    // centre to both lower corners.
    Printer(p, false);
    // A red warning sign on the printer.
    QPainterPath sign;
    sign.moveTo(16, 1);
    sign.lineTo(29, 22);
    sign.lineTo(3, 22);
    sign.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Red);
    p.drawPath(sign);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 8), QPointF(16, 14));
    p.drawPoint(QPointF(16, 18.5));
    return image;
}

// A person in the waiting room, with a star for the newcomer.
QImage NewIntoEmpty() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Orange);
    p.drawEllipse(QPointF(13, 9), 5, 5);
    p.drawRoundedRect(QRectF(5, 16, 16, 14), 6, 6);
    QPainterPath star;
    // Ten points alternate between the outer radius 6 and the inner 2.5, 36 degrees apart,
    // starting straight up from the centre (25, 8); the sine is subtracted because y grows
    // downward.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? 2.5 : 6;
        const qreal a = M_PI / 2 + i * M_PI / 5;
        const QPointF point(25 + r * std::cos(a), 8 - r * std::sin(a));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    p.setBrush(QColor(255, 200, 0));
    p.setPen(QPen(Orange, 1));
    p.drawPath(star);
    return image;
}

// A red cross of the urgent case.
QImage Urgent() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Red, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawRect(QRectF(12, 5, 8, 22));
    p.drawRect(QRectF(5, 12, 22, 8));
    return image;
}

// A clock whose hands stand past the end.
QImage Overloaded() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Orange, 3));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 7));
    p.drawLine(QPointF(16, 16), QPointF(23, 19));
    p.setPen(QPen(Red, 2, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree: the arc starts at 12 o'clock (90) and sweeps 120
    // degrees clockwise (negative) to 4 o'clock.
    p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, -120 * 16);
    return image;
}

} // namespace

// Built on the first call and kept for the life of the process; the order fixes the picture
// indexes that LookFor returns.
const QList<QImage>& TPrinterFrame::Pictures() {
    static const QList<QImage> pictures{Question(),     Roll(10, Green), Roll(3, Orange),
                                        Empty(),        PrinterFault(),  PrinterBusy(),
                                        NewIntoEmpty(), Urgent(),        Overloaded()};
    return pictures;
}

// Example: paper out, the printer printing and no warning give the paper-out text and picture 3,
// because a printer state is shown only while the paper is not out; the same printer state with
// paper running low gives the printing text and picture 5.
TPrinterFrame::TLook TPrinterFrame::LookFor(quint8 paper, quint8 printer, quint8 warning) {
    switch (warning) {
    case StationMessage::AlertNewIntoEmpty:
        return {u"Nový do prázdné lobrany"_s, Orange, true, 6};
    case StationMessage::AlertNewUrgent:
        return {u"Nový naléhavý případ"_s, Red, true, 7};
    case StationMessage::AlertTimeOverFull:
        return {u"Přetížení pracovní doby"_s, Orange, true, 8};
    default:
        break;
    }
    // The box itself is lost (its port closed or it stopped answering): what it said of its
    // paper is no longer true.
    if (printer == StationMessage::PrinterBoxLost)
        return {u"Skříňka nepřipojena"_s, Red, true, 4};
    // A ready printer leaves the paper state to be shown; any other printer state outranks the
    // paper unless the paper is out. Printer states not listed fall to the unavailable text with
    // the fault picture.
    if (printer != StationMessage::PrinterReady && paper != StationMessage::PaperOut) {
        switch (printer) {
        case StationMessage::PrinterPrinting:
            return {u"Tiskárna tiskne"_s, Green, true, 5};
        case StationMessage::PrinterTestTicket:
            return {u"Tiskárna se testuje"_s, Orange, true, 5};
        case StationMessage::PrinterOverheated:
            return {u"Tiskárna je přehřátá"_s, Red, true, 4};
        case StationMessage::PrinterCutterJammed:
            return {u"Ořezávač papíru se zasekl"_s, Red, true, 4};
        case StationMessage::PrinterHeadUp:
            return {u"Hlava tiskárny je zvednutá"_s, Red, true, 4};
        default:
            return {u"Tiskárna je nedostupná"_s, Red, true, 4};
        }
    }
    switch (paper) {
    case StationMessage::PaperEnough:
        return {u"Papíru je dostatek"_s, Green, true, 1};
    case StationMessage::PaperLow:
        return {u"Papír dochází"_s, Orange, true, 2};
    case StationMessage::PaperOut:
        return {u"Papír došel"_s, Red, true, 3};
    // An unrecognised paper state has no colour, so Redraw uses the window text colour, with a
    // smaller normal-weight font.
    default:
        return {u"Stav papíru neznámý"_s, QColor(), false, 0};
    }
}

// The picture label is one pixel larger than the 32×32 images, and the stretches above and below
// centre the two texts vertically. The name stays hidden until ShowName gets a non-empty one.
// Redraw runs last so that a new frame already shows the look of its initial states.
TPrinterFrame::TPrinterFrame(QWidget* parent) : QFrame(parent) {
    setFixedSize(FrameWidth, FrameHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    ImagePaperRoll = new QLabel(this);
    ImagePaperRoll->setFixedSize(33, 33);
    ImagePaperRoll->setAlignment(Qt::AlignCenter);
    row->addWidget(ImagePaperRoll);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    LabelPaperRoll = new QLabel(this);
    LabelName = new QLabel(this);
    LabelName->hide();
    texts->addStretch();
    texts->addWidget(LabelPaperRoll);
    texts->addWidget(LabelName);
    texts->addStretch();
    row->addLayout(texts, 1);
    Redraw();
}

// Each Show method skips Redraw when the value has not changed.
void TPrinterFrame::ShowPaperState(quint8 state) {
    if (state == PaperState)
        return;
    PaperState = state;
    Redraw();
}

void TPrinterFrame::ShowPrinterState(quint8 state) {
    if (state == PrinterState)
        return;
    PrinterState = state;
    Redraw();
}

void TPrinterFrame::ShowQueueWarning(quint8 warning) {
    if (warning == QueueWarning)
        return;
    QueueWarning = warning;
    Redraw();
}

void TPrinterFrame::ShowName(const QString& name) {
    LabelName->setText(name);
    LabelName->setVisible(!name.isEmpty());
}

// Text, font and colour are set on every call, the pixmap only when the picture index changes;
// ShownPicture starts at -1, so the first call always sets it.
void TPrinterFrame::Redraw() {
    const TLook look = LookFor(PaperState, PrinterState, QueueWarning);
    LabelPaperRoll->setText(look.Text);
    QFont font = LabelPaperRoll->font();
    font.setBold(look.Bold);
    font.setPointSize(look.Bold ? 10 : 8);
    LabelPaperRoll->setFont(font);
    QPalette palette = LabelPaperRoll->palette();
    palette.setColor(QPalette::WindowText, look.Colour.isValid()
                                               ? look.Colour
                                               : this->palette().color(QPalette::WindowText));
    LabelPaperRoll->setPalette(palette);
    if (look.Picture != ShownPicture) {
        ShownPicture = look.Picture;
        ImagePaperRoll->setPixmap(QPixmap::fromImage(Pictures().at(look.Picture)));
    }
}

// Accepting the press makes the frame the receiver of the matching release.
void TPrinterFrame::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Clicked is emitted only when the left button is released inside the frame, so a press dragged
// off it gives no click.
void TPrinterFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QFrame::mouseReleaseEvent(event);
}
