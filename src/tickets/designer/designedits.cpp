/*
 * Holds the widget-free edits the designer page makes to ticket elements: grid snapping,
 * horizontal alignment and stretching against DesignWidth, keeping a text inside the page while a
 * dialog edits it, and one element clipboard for the whole process. Each function changes only the
 * element it is given or the clipboard, and the caller redraws the widgets. Copy stores clones
 * shifted so that the group's top-left corner is at zero, and Paste clones those entries again
 * with an offset, so one copy can be pasted any number of times.
 */
#include "tickets/designer/designedits.h"

#include <QStringList>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace TDesignEdits {

int Snap(int value, int grid) {
    // A grid of 1 or less returns the value unchanged. With grid 10, value 14 gives 1.4, rounded
    // to 1, so 10; value 17 gives 20.
    return grid > 1 ? RoundHalfEven(double(value) / grid) * grid : value;
}

void Center(TMyElement& element) {
    // Integer division puts an odd spare pixel on the right. An element wider than the page gets a
    // negative Left.
    element.Left = (DesignWidth - element.Width()) / 2;
}

void AlignLeft(TMyElement& element) {
    element.Left = 0;
}

void AlignRight(TMyElement& element) {
    // An element wider than the page gets a negative Left, so it sticks out on the left.
    element.Left = DesignWidth - element.Width();
}

void Stretch(TMyElement& element) {
    const int width = element.Width();
    if (element.IsPicture()) {
        auto& image = static_cast<TMyImage&>(element);
        const int height = image.Height();
        image.Left = 0;
        image.StoredWidth = DesignWidth;
        // A picture with zero width keeps its height, which also avoids dividing by zero.
        if (width > 0)
            image.StoredHeight = RoundHalfEven(double(height) * DesignWidth / width);
        return;
    }
    auto& label = static_cast<TMyLabel&>(element);
    // The point size is scaled by the inverse of the current width and clamped to the allowed
    // range. The loop below then takes off any rounding that still leaves the text too wide.
    if (width > 0)
        label.PointSize =
            std::clamp(RoundHalfEven(label.PointSize * 316.8 / width), MinFontSize, MaxFontSize);
    // The loop stops at MinFontSize, so a very long text can stay wider than the page.
    while (label.Width() > DesignWidth && label.PointSize > MinFontSize)
        --label.PointSize;
    Center(label);
}

TTextFont FontOf(const TMyLabel& label) {
    return {label.FontName, label.PointSize, label.Bold, label.Italic};
}

void SetFont(TMyLabel& label, const TTextFont& font) {
    label.FontName = font.Name;
    label.PointSize = font.Size;
    label.Bold = font.Bold;
    label.Italic = font.Italic;
}

QString FontText(const TMyLabel& label) {
    QString text = label.FontName + u' ' + QString::number(label.PointSize);
    if (label.Bold)
        text += u" Tučné"_s;
    if (label.Italic)
        text += u" Kurzíva"_s;
    return text;
}

bool Fit(TMyLabel& label, TFitState& state) {
    // Recomputed on each call, because Width() follows every change to PointSize and to the texts.
    const auto right = [&] { return label.Left + label.Width(); };
    // The text grows back one point at a time while it fits and is below the wanted size. If the
    // last step pushed it past the edge, it steps back one point.
    if (state.Wanted) {
        while (right() < DesignWidth && label.PointSize < *state.Wanted)
            ++label.PointSize;
        if (right() > DesignWidth && label.PointSize > MinFontSize)
            --label.PointSize;
        if (label.PointSize == *state.Wanted)
            state.Wanted.reset();
    }
    while (right() > DesignWidth && label.PointSize > MinFontSize)
        --label.PointSize;
    // For example, ChosenSize 13 and a text that had to shrink to 11 gives Wanted 13. Once the
    // text gets shorter it grows back, and on reaching 13 Wanted is cleared again.
    if (!state.Wanted && label.PointSize < state.ChosenSize)
        state.Wanted = state.ChosenSize;
    bool shortened = false;
    // Only kinds other than Normal have a last text. That one is cut first, and the first text is
    // cut only if it still overflows.
    if (label.TextType() != TMyLabel::Normal)
        while (right() > DesignWidth && !label.LastText().isEmpty()) {
            label.SetLastText(label.LastText().chopped(1));
            shortened = true;
        }
    while (right() > DesignWidth && !label.FirstText().isEmpty()) {
        label.SetFirstText(label.FirstText().chopped(1));
        shortened = true;
    }
    return shortened;
}

namespace {
TElementList& Entries() {
    // A function-local static, so every designer page shares the same entries for the life of the
    // process.
    static TElementList entries;
    return entries;
}
} // namespace

const TElementList& Clipboard() {
    return Entries();
}

void Copy(const TElementRefs& selection) {
    TElementList& entries = Entries();
    entries.clear();
    // Starting at INT_MAX lets the first element set both minimums. An empty selection leaves the
    // clipboard empty.
    int left = INT_MAX;
    int top = INT_MAX;
    for (const TMyElement* element : selection) {
        auto copy = element->Clone();
        copy->Unhighlight();
        left = std::min(left, copy->Left);
        top = std::min(top, copy->Top);
        entries.push_back(std::move(copy));
    }
    for (auto& entry : entries) {
        // For example, elements at (30,50) and (70,20) are stored at (0,30) and (40,0).
        entry->Left -= left;
        entry->Top -= top;
    }
}

TElementList Paste(QPoint at) {
    TElementList pasted;
    for (const auto& entry : Entries()) {
        // Clones again, so the clipboard entries stay for later pastes.
        auto copy = entry->Clone();
        copy->Left += at.x();
        copy->Top += at.y();
        pasted.push_back(std::move(copy));
    }
    return pasted;
}

} // namespace TDesignEdits
