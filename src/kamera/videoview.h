#pragma once

#include <QImage>
#include <QWidget>

// The preview: the latest frame drawn over the whole control.
class TVideoView : public QWidget {
    Q_OBJECT
public:
    explicit TVideoView(QWidget* parent = nullptr);
    void SetFrame(const QImage& frame);
    const QImage& Frame() const { return Current; }
    // Sizes the control to the video size at that zoom in percent.
    void SetZoom(QSize native, int percent);

signals:
    // A key or a click in the full-screen preview asks to leave it.
    void Leave();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QImage Current;
};
