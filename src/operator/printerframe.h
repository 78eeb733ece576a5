#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QList>

class QLabel;

// One line of a status window: the state of a print box's printer and paper, or the warning of
// a queue, as a coloured text with a picture, and the name of the box or queue. A click anywhere
// on it reopens the manual's topic.
class TPrinterFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int FrameWidth = 250;
    static constexpr int FrameHeight = 48;

    explicit TPrinterFrame(QWidget* parent = nullptr);

    // What a frame shows for the states: a queue warning wins, then a lost box (printer state
    // 7), then a printer state that is not 0 while the paper is not out, else the paper state.
    struct TLook {
        QString Text;
        QColor Colour; // invalid: the window text colour
        bool Bold = false;
        int Picture = 0;
    };
    static TLook LookFor(quint8 paper, quint8 printer, quint8 warning);
    // The pictures, 32×32: 0-3 paper unknown, enough, running low, out; 4 printer fault;
    // 5 printer busy; 6-8 the queue warnings (new into an empty room, urgent, overloaded).
    static const QList<QImage>& Pictures();

    void ShowPaperState(quint8 state);
    void ShowPrinterState(quint8 state);
    void ShowQueueWarning(quint8 warning);
    // An empty name hides the name.
    void ShowName(const QString& name);

    quint8 PaperState = 0;
    quint8 PrinterState = 0;
    quint8 QueueWarning = 0;
    int Tag = 0; // the print box or queue number shown
    int Picture() const { return ShownPicture; }

    QLabel* ImagePaperRoll;
    QLabel* LabelPaperRoll;
    QLabel* LabelName;

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Redraw();
    int ShownPicture = -1;
};
