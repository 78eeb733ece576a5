#pragma once

#include "tickets/ticketelements.h"
#include "tickets/ticketlayout.h"

#include <QPoint>

#include <optional>

// What the designer does to elements, free of widgets: placing them on the grid, aligning and
// stretching them, fitting a text into the page while it is edited, and the element clipboard.
namespace TDesignEdits {

inline constexpr int MinFontSize = 9;
inline constexpr int MaxFontSize = 120;
// The dialogs keep an element at least this far inside the right and bottom edges.
inline constexpr int EditMargin = 10;

// The nearest multiple of the grid.
int Snap(int value, int grid);

void Center(TMyElement& element);
void AlignLeft(TMyElement& element);
void AlignRight(TMyElement& element);
// A text grows (or shrinks) to span the page width and is centred; a picture is scaled to the
// page width, keeping its aspect.
void Stretch(TMyElement& element);

// The font a text dialog chose for its element.
struct TTextFont {
    QString Name;
    int Size = 13;
    bool Bold = true;
    bool Italic = false;
};
TTextFont FontOf(const TMyLabel& label);
void SetFont(TMyLabel& label, const TTextFont& font);
// "Arial 13 Tučné"
QString FontText(const TMyLabel& label);

// Keeps a text inside the right edge while its dialog edits it. The size chosen in the dialog
// is remembered as the wanted size once the text had to shrink below it, and the text grows
// back towards it when it gets shorter. A text too long even at the smallest size loses
// characters from the end, of the last text first (kinds other than plain) and then of the
// first. True when texts were shortened.
struct TFitState {
    int ChosenSize = 13;
    std::optional<int> Wanted;
};
bool Fit(TMyLabel& label, TFitState& state);

// The element clipboard: one for every designer page for the life of the program. Entries are
// copies placed relative to the top-left corner of the copied group.
const TElementList& Clipboard();
void Copy(const TElementRefs& selection);
// New elements from the clipboard, the group's corner at `at`.
TElementList Paste(QPoint at);

} // namespace TDesignEdits
