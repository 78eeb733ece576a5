#pragma once

#include <QList>
#include <QWidget>

class TPrinterFrame;

// A small window that stays on top of the others and fits its frames: the state of the print
// boxes (mode 0, growing upwards as frames are added) or the warnings of the queues (mode 1,
// growing downwards). Closing it by the user only hides it and sets SelfOpened.
class TFormPrinterStatus : public QWidget {
    Q_OBJECT
public:
    explicit TFormPrinterStatus(QWidget* parent = nullptr);

    void SetMode(int mode);
    int Mode() const { return CurrentMode; }
    int FrameCount() const { return int(FrameList.size()); }
    // A frame below the others with the tag; the window grows by one frame height.
    TPrinterFrame* AddFrame(int tag);
    const QList<TPrinterFrame*>& Frames() const { return FrameList; }

    TPrinterFrame* Printer; // the built-in first frame
    bool SelfOpened = false;

signals:
    // The user closed the window.
    void ClosedByUser();
    // A click on one of its frames.
    void FrameClicked(TPrinterFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Fit();
    TPrinterFrame* NewFrame();

    int CurrentMode = 0;
    QList<TPrinterFrame*> FrameList;
};
