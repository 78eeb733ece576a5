/*
 * Produces synthetic frames on a timer. The constructor connects a precise QTimer to NextFrame,
 * which emits whatever Grab returns. Grab calls the static Render with the selected size, the
 * milliseconds since construction, a frame counter and the text from Clock. Selecting a size only
 * changes SizeIndex into a fixed table, so the next frame takes the new size. Setting the frame
 * rate only changes the timer interval. Render depends only on its arguments, so tests can call it
 * directly with fixed values.
 */
#include "kamera/testpatternsource.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// SizeIndex indexes this table, and Select keeps it in range. The default index 1 picks 640 x 480.
const QSize Sizes[] = {{320, 240}, {640, 480}, {800, 600}, {1280, 720}};

QString SizeText(QSize size) {
    return u"%1 x %2"_s.arg(size.width()).arg(size.height());
}

} // namespace

TTestPatternSource::TTestPatternSource(QObject* parent) : TFrameSource(parent) {
    // This is the default wall-clock text. Being a public member, it can be replaced before frames
    // are grabbed; Grab calls it once per frame.
    Clock = [] { return QTime::currentTime().toString(u"HH:mm:ss.zzz"_s); };
    // This is the time base for Render: elapsed milliseconds from here drive the moving bars and
    // the circling square.
    Started.start();
    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, &TTestPatternSource::NextFrame);
}

QStringList TTestPatternSource::Devices() const {
    return {u"Testovací obrazec"_s};
}

// The index is ignored because there is only one device.
void TTestPatternSource::SetDevice(int) {
    // The preview starts by itself on a newly opened device.
    StartPreview();
    emit DeviceChanged();
}

TFrameSource::TList TTestPatternSource::List(TListKind kind) const {
    TList list;
    switch (kind) {
    case TListKind::Sizes:
        for (QSize size : Sizes)
            list.Items.append(SizeText(size));
        list.Current = SizeIndex;
        break;
    case TListKind::Subtypes:
        list.Items = {u"RGB32"_s};
        list.Current = 0;
        break;
    case TListKind::Inputs:
    case TListKind::Standards:
        break;
    }
    return list;
}

void TTestPatternSource::Select(TListKind kind, int index) {
    // Only sizes can be selected. Other kinds, and indices outside the table, are ignored without
    // a message.
    if (kind == TListKind::Sizes && index >= 0 && index < int(std::size(Sizes)))
        SizeIndex = index;
}

void TTestPatternSource::SetFrameRate(double fps) {
    // The clamp keeps the interval between 8 ms (lround(1000 / 120)) and 1000 ms. A stopped timer
    // is left stopped and takes the new rate at the next StartPreview.
    Fps = std::clamp(fps, 1.0, 120.0);
    if (Timer.isActive())
        Timer.start(int(std::lround(1000 / Fps)));
}

QSize TTestPatternSource::VideoSize() const {
    return Sizes[SizeIndex];
}

void TTestPatternSource::StartPreview() {
    Timer.start(int(std::lround(1000 / Fps)));
}

void TTestPatternSource::StopPreview() {
    Timer.stop();
}

QImage TTestPatternSource::Grab() {
    // The pre-increment makes the first frame number 1.
    return Render(VideoSize(), Started.elapsed(), ++Frames, Clock());
}

void TTestPatternSource::NextFrame() {
    emit FrameReady(Grab());
}

QImage TTestPatternSource::Render(QSize size, qint64 ms, quint64 frame, const QString& clock) {
    static const QColor Bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red,    Qt::blue, Qt::black};
    constexpr int BarCount = int(std::size(Bars));
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int w = size.width();
    const int h = size.height();
    const int barWidth = std::max(1, w / BarCount);
    // The bars wander one screen width every four seconds.
    const int shift = int((ms * w / 4000) % w);
    // One bar more than BarCount is drawn, so that the bar entering from the right fills the gap
    // the shift leaves. The colour index advances by the number of whole bars already shifted
    // past.
    for (int i = 0; i <= BarCount; ++i) {
        const int x = i * barWidth - shift % barWidth;
        p.fillRect(x, 0, barWidth, h * 2 / 3, Bars[(i + shift / barWidth) % BarCount]);
    }
    // A grey ramp under the bars, and a square that circles so that motion shows at once.
    for (int x = 0; x < w; ++x) {
        const int v = x * 255 / std::max(1, w - 1);
        p.fillRect(x, h * 2 / 3, 1, h / 3, QColor(v, v, v));
    }
    // The square makes one turn every 2000 ms.
    const double angle = double(ms % 2000) / 2000 * 2 * M_PI;
    const int r = std::min(w, h) / 4;
    const int side = std::max(4, r / 3);
    p.fillRect(int(w / 2 + r * std::cos(angle)) - side / 2,
               int(h / 2 + r * std::sin(angle)) - side / 2, side, side, Qt::darkRed);
    QFont font(u"Liberation Mono"_s);
    font.setPixelSize(std::max(8, h / 12));
    font.setBold(true);
    p.setFont(font);
    const QRect band(0, h * 2 / 3 - font.pixelSize() * 2 - 8, w, font.pixelSize() * 2 + 8);
    p.fillRect(band, QColor(0, 0, 0, 160));
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, clock + u"\n#"_s + QString::number(frame));
    return image;
}
