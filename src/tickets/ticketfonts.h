#pragma once

#include <QFont>
#include <QString>

// Fonts of ticket elements. A stored face name is resolved to what this system has: "Arial"
// to its metric twin Liberation Sans, "Out Line" to the face of "Font/Out Line Font.ttf" in
// the program folder (registered on first use), any other name to itself through the
// platform's font substitution.
namespace TTicketFonts {

inline constexpr char16_t OutLineName[] = u"Out Line";
inline constexpr char16_t OutLineFile[] = u"Font/Out Line Font.ttf";

// The family that draws the stored face name.
QString Family(const QString& faceName);
// The font of a text element: the face, bold and italic, and the pixel height of the point size
// on a 96-dot-per-inch surface (the design canvas and the ticket image both are).
QFont Make(const QString& faceName, int pointSize, bool bold, bool italic);
// Registers the program folder's "Out Line" font file; the family it brings, or empty when the
// file is missing or unreadable. Registers each file once.
QString InstallOutLine();

} // namespace TTicketFonts
