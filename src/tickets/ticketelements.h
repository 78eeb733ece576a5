#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>

class QPainter;
class TRegistry;

// The elements of a ticket layout, free of widgets: a text line (TMyLabel) or a picture
// (TMyImage) placed on the design canvas of 288 x 660 design pixels. A text element is measured
// with the metrics of its font, so the renderer and the designer see the same size.

inline constexpr int DesignWidth = 288;
inline constexpr int DesignHeight = 660;
// The pixels per inch the stored font sizes refer to, and of the ticket image.
inline constexpr int ReferenceDpi = 96;
// The point sizes a text element can have: a larger text would not fit the canvas' height.
inline constexpr int MinPointSize = 1;
inline constexpr int MaxPointSize = 400;

// Nearest integer, halves to even; out of range values give the nearest int, NaN 0.
int RoundHalfEven(double value);
// "Font Size" as stored for a point size on a screen of dpi pixels per inch, and back; at 96
// pixels per inch the two are equal.
int StoredFontSize(int pointSize, int dpi);
int PointSizeFromStored(int stored, int dpi);

// What a ticket prints for one candidate.
struct TTicketValues {
    int Number = 0;
    int Position = 0;
    double Arrival = 0;  // date-time number
    QString Appointment; // "Termín"; empty when there is no estimate
    QString Note;        // "Identifikace"
};

class TMyElement {
public:
    virtual ~TMyElement() = default;
    virtual bool IsPicture() const = 0;
    // Size on the design canvas.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Writes the element's values into the open element key, in their stored order.
    virtual bool Write(TRegistry& key) const = 0;
    virtual std::unique_ptr<TMyElement> Clone() const = 0;
    // Draws the element at design scale with its top left at `at`, in the selection tint while
    // highlighted: what the designer's canvas shows.
    virtual void Paint(QPainter& painter, QPoint at) const = 0;
    // The selection tint of the designer.
    void Highlight() { Highlighted = true; }
    void Unhighlight() { Highlighted = false; }
    bool IsHighlighted() const { return Highlighted; }
    static QColor TintColor() { return QColor(247, 0, 123); }

    int Left = 0;
    int Top = 0;

private:
    bool Highlighted = false;
};

class TMyLabel : public TMyElement {
public:
    enum Kinds : quint8 {
        Normal = 0,         // "Normální": fixed text
        Arrival = 1,        // "Příchod"
        Position = 2,       // "Pořadí"
        Appointment = 3,    // "Termín"
        Number = 4,         // "Číslo"
        Identification = 5, // "Identifikace"
    };
    static constexpr int KindCount = 6;
    static QString KindCaption(int kind);
    static QString Sample(int kind);
    // "d.m.yyyy v h:nn"
    static QString ArrivalText(double arrival);

    // Construction from values; the font size is in its stored form, read for a screen of dpi
    // pixels per inch and kept within MinPointSize..MaxPointSize. Shows the kind's sample.
    TMyLabel(const QString& fontName, int storedSize, bool bold, bool italic,
             const QString& firstText, const QString& lastText, int top, int left, int kind,
             int dpi = ReferenceDpi);
    // Construction from an open element key; none with `error` set when "Type", "Left", "Top",
    // "Font Size", "Font Bold" or "Font Italic" is missing or "Type" is not a text kind. The
    // position is kept on the canvas.
    static std::unique_ptr<TMyLabel> FromKey(TRegistry& key, int dpi, QString* error);

    bool IsPicture() const override { return false; }
    int Width() const override;
    int Height() const override;
    bool Write(TRegistry& key) const override;
    std::unique_ptr<TMyElement> Clone() const override;
    void Paint(QPainter& painter, QPoint at) const override;

    void SetTextType(int kind);
    void SetFirstText(const QString& text);
    void SetMiddleText(const QString& text);
    void SetLastText(const QString& text);
    void ShowSample();
    // The candidate's values for the kinds that have one: arrival, position, window ("Termín",
    // nothing without one), number and note ("Identifikace").
    void FillValues(const TTicketValues& values);

    int TextType() const { return Kind; }
    QString FirstText() const { return First; }
    QString MiddleText() const { return Middle; }
    QString LastText() const { return Last; }
    QString Caption() const { return Shown; }

    QString FontName;
    int PointSize = 8;
    bool Bold = false;
    bool Italic = false;
    int Dpi = ReferenceDpi; // of the screen the size is stored for
    QFont Font() const;
    QColor FontColor() const { return IsHighlighted() ? TintColor() : QColor(Qt::black); }

private:
    void UpdateCaption();
    quint8 Kind = Normal;
    QString First;
    QString Middle;
    QString Last;
    QString Shown;
};

class TMyImage : public TMyElement {
public:
    // The largest picture file that is loaded, in pixels (4096 x 4096).
    static constexpr qint64 MaxPicturePixels = qint64(4096) * 4096;
    // The file name is resolved against the program folder when it is relative; a width or
    // height of 0 or less keeps the picture's natural size. The picture is loaded and reduced
    // to black and white; a file that cannot be loaded, or holds a larger picture than
    // MaxPicturePixels, leaves the element without a picture.
    TMyImage(int width, int height, int top, int left, const QString& fileName);

    bool IsPicture() const override { return true; }
    int Width() const override;
    int Height() const override;
    bool Write(TRegistry& key) const override;
    std::unique_ptr<TMyElement> Clone() const override;
    // A picture that could not be loaded shows as a crossed frame of its size.
    void Paint(QPainter& painter, QPoint at) const override;

    bool IsLoaded() const { return !Picture.isNull(); }
    // The picture in two colours: index 0 black, index 1 white.
    const QImage& Bitmap() const { return Picture; }
    // The picture as shown: black drawn in the tint while selected.
    QImage Shown() const;

    QString FileName; // full path
    int StoredWidth = 0;
    int StoredHeight = 0;

private:
    QImage Picture;
};

// A two-colour image whose index 0 is black and index 1 white (a set bit is white).
QImage MakeMonoImage(const QImage& source);
