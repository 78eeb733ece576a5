#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTextDocument;

// The rich text of the manual pages: the part of RTF that a QTextDocument page uses
// (paragraphs with their alignment, bold, italic and underlined runs, font sizes, tabs and
// line breaks), written and read by our own code. Czech letters are written as "\uN\'xx" with
// the Windows-1250 byte as the fallback; the reader takes "\uN", "\'xx" in the code page of the
// document or of the current font, and skips control words and destinations it does not know.
namespace Rtf {

enum class TAlignment { Left, Center, Right, Justify };

struct TRun {
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24; // the font size in half points, as "\fs" gives it
    bool SameFormat(const TRun& other) const {
        return Bold == other.Bold && Italic == other.Italic && Underline == other.Underline &&
               HalfPoints == other.HalfPoints;
    }
    bool operator==(const TRun&) const = default;
};

struct TParagraph {
    TAlignment Alignment = TAlignment::Left;
    QList<TRun> Runs; // never two neighbours of the same format, never an empty run
    QString Text() const;
    // Appends text, joining it to the last run when the format is the same.
    void Append(const TRun& run);
    bool operator==(const TParagraph&) const = default;
};

// A document has at least one paragraph.
struct TDocument {
    QList<TParagraph> Paragraphs{TParagraph{}};
    QString PlainText() const; // paragraphs joined with '\n'
    bool operator==(const TDocument&) const = default;
};

// Reads any bytes: RTF as far as it makes sense, a file that does not begin with "{\rtf" as
// plain text (UTF-8 when valid, else Windows-1250). Never fails.
TDocument Parse(const QByteArray& bytes);
QByteArray Compose(const TDocument& document);

// Between the model and a text document; sizes are whole half points.
TDocument FromTextDocument(const QTextDocument& document);
void ToTextDocument(const TDocument& document, QTextDocument* target);

// The file forms of the two above.
QByteArray Write(const QTextDocument& document);
void Read(const QByteArray& bytes, QTextDocument* target);

} // namespace Rtf
