/*
 * A stay-on-top tool window that stacks TPrinterFrame rows in a fixed-size vertical layout. The
 * constructor makes the first frame (Printer) and AddFrame appends more below it. Fit resizes the
 * window after each change. Each frame's Clicked is passed on as FrameClicked with that frame.
 */
#include "operator/formprinterstatus.h"

#include "operator/printerframe.h"

#include <QCloseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPrinterStatus::TFormPrinterStatus(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(u"Stav Tiskárny"_s);
    setObjectName(u"FormPrinterStatus"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With SetFixedSize the window always takes the layout's size hint, so each added frame
    // resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Printer = NewFrame();
    Printer->setObjectName(u"Printer"_s);
    Fit();
}

TPrinterFrame* TFormPrinterStatus::NewFrame() {
    auto* frame = new TPrinterFrame(this);
    layout()->addWidget(frame);
    FrameList.append(frame);
    // The frame pointer travels with the signal, so one slot can tell the frames apart.
    connect(frame, &TPrinterFrame::Clicked, this, [this, frame] { emit FrameClicked(frame); });
    return frame;
}

void TFormPrinterStatus::Fit() {
    layout()->activate();
    adjustSize();
}

// Each call shifts the window by half its frame height: up for mode 0, down for any other mode.
void TFormPrinterStatus::SetMode(int mode) {
    CurrentMode = mode;
    const int half = frameGeometry().height() / 2;
    if (mode == 0) {
        setWindowTitle(u"Stav tiskárny"_s);
        move(pos().x(), pos().y() - half);
    } else {
        setWindowTitle(u"Upozornění fronty"_s);
        move(pos().x(), pos().y() + half);
    }
}

TPrinterFrame* TFormPrinterStatus::AddFrame(int tag) {
    TPrinterFrame* frame = NewFrame();
    frame->Tag = tag;
    // Printer already fills the list, so the first added frame is named "Frame2", the next
    // "Frame3", and so on.
    frame->setObjectName(u"Frame"_s + QString::number(FrameList.size()));
    Fit();
    if (CurrentMode == 0) {
        setWindowTitle(u"Stav tiskáren"_s);
        // In mode 0 the window moves up by one frame height, so its bottom stays in place while it
        // grows upwards.
        move(pos().x(), pos().y() - TPrinterFrame::FrameHeight);
    } else {
        setWindowTitle(u"Upozornění front"_s);
    }
    return frame;
}

// SelfOpened is set before the base handler runs; ClosedByUser is emitted after it.
void TFormPrinterStatus::closeEvent(QCloseEvent* event) {
    SelfOpened = true;
    QWidget::closeEvent(event);
    emit ClosedByUser();
}
