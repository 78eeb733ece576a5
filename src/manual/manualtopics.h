#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

// What the operator side needs of the manual window: opening the topic that fits a printer
// state, the flag that keeps a serious topic on show, and the window's place beside the
// printer-status window. The main window owns the one manual window behind it.
class IManualTopics {
public:
    virtual ~IManualTopics() = default;
    // Shows the topic at its first page; an empty name hides the window.
    virtual void OpenTopic(const QString& name) = 0;
    virtual QString Topic() const = 0;
    // Set while a topic about a serious fault is on show: a lesser one may not replace it.
    virtual bool HoldTopic() const = 0;
    virtual void SetHoldTopic(bool hold) = 0;
    virtual bool IsShown() const = 0;
    // The window's outer frame on the desktop, and moving that frame's top-left corner.
    virtual QRect FrameRect() const = 0;
    virtual void MoveFrameTo(const QPoint& topLeft) = 0;
};
