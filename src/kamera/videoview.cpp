/*
 * Keeps the latest frame and draws it. SetFrame stores the frame and schedules a repaint.
 * paintEvent stretches the frame over the whole control, or in full screen centres it letterboxed
 * on black. Any key or double click emits Leave.
 */
#include "kamera/videoview.h"

#include <QPainter>

#include <cmath>

TVideoView::TVideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVideoView::SetFrame(const QImage& frame) {
    Current = frame;
    update();
}

void TVideoView::SetZoom(QSize native, int percent) {
    // Example: a 640x480 video at 150 percent gives 960x720; max keeps a tiny zoom from giving a
    // zero size.
    setFixedSize(std::max(1, int(std::lround(native.width() * percent / 100.0))),
                 std::max(1, int(std::lround(native.height() * percent / 100.0))));
}

void TVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (Current.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    if (isFullScreen()) {
        p.fillRect(rect(), Qt::black);
        const QSize fitted = Current.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(
            QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
            Current);
        return;
    }
    p.drawImage(rect(), Current);
}

void TVideoView::keyPressEvent(QKeyEvent*) {
    emit Leave();
}

void TVideoView::mouseDoubleClickEvent(QMouseEvent*) {
    emit Leave();
}
