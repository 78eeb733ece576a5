#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

// What the operator side needs of the manual window: opening the topic that tells the staff
// what to do, and the flag that keeps a serious topic on show. Geometry and Place concern the
// window's frame on the screen.
// clang-format off
class IManualTopics { public: virtual ~IManualTopics() = default; virtual void OpenTopic(const QString& name) = 0; virtual bool HoldTopic() const = 0; virtual void SetHoldTopic(bool hold) = 0; virtual bool IsVisible() const = 0; virtual QRect Geometry() const = 0; virtual void Place(const QPoint& topLeft) = 0; };
// clang-format on

// Stands in for the manual window where none is installed: it writes the topic it would open to
// the log and keeps the flag, the visibility and the place a window would have.
class TLoggedManualTopics : public IManualTopics {
public:
    void OpenTopic(const QString& name) override;
    bool HoldTopic() const override { return Hold; }
    void SetHoldTopic(bool hold) override { Hold = hold; }
    bool IsVisible() const override { return Visible; }
    QRect Geometry() const override { return Frame; }
    void Place(const QPoint& topLeft) override { Frame.moveTopLeft(topLeft); }

    // The topic last opened (empty once closed).
    QString Topic;

private:
    bool Hold = false;
    bool Visible = false;
    QRect Frame{0, 0, 480, 420}; // the size of the manual window
};
