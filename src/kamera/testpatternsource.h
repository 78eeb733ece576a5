#pragma once

#include "kamera/framesource.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// A source without a camera: colour bars that move with time, with the time of day and a frame
// counter written on them. One device, a few sizes, one pixel format, a settable frame rate; no
// inputs, standards or tuner.
class TTestPatternSource : public TFrameSource {
    Q_OBJECT
public:
    explicit TTestPatternSource(QObject* parent = nullptr);

    QStringList Devices() const override;
    int Device() const override { return 0; }
    void SetDevice(int index) override;
    TList List(TListKind kind) const override;
    void Select(TListKind kind, int index) override;
    bool CanSetFrameRate() const override { return true; }
    void SetFrameRate(double fps) override;
    double FrameRate() const override { return Fps; }
    QSize VideoSize() const override;
    void StartPreview() override;
    void StopPreview() override;
    bool IsPreviewing() const override { return Timer.isActive(); }
    QImage Grab() override;

    // Draws the frame for a moment (milliseconds since the start) and a frame number.
    static QImage Render(QSize size, qint64 ms, quint64 frame, const QString& clock);
    // The wall clock written on the frames; tests fix it.
    std::function<QString()> Clock;

private:
    void NextFrame();

    QTimer Timer;
    QElapsedTimer Started;
    quint64 Frames = 0;
    int SizeIndex = 1;
    double Fps = 25;
};
