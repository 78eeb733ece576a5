#include "tickets/ticketfonts.h"

#include "engine/helpers.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

using namespace Qt::StringLiterals;

namespace TTicketFonts {

QString InstallOutLine() {
    static QHash<QString, QString> installed; // file -> family
    const QString path = AbsoluteFromProgram(QString::fromUtf16(OutLineFile));
    const auto known = installed.constFind(path);
    if (known != installed.constEnd())
        return *known;
    if (!QFileInfo::exists(path))
        return {}; // not remembered: the file may still be copied in
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty())
        qWarning("Lobrana: the ticket font %s cannot be read", qPrintable(path));
    // A face of a larger family ("DejaVu Sans Condensed" of "DejaVu Sans") declares both
    // names; the longer one picks this face rather than its relatives on the system.
    QString family;
    for (const QString& name : families)
        if (name.size() > family.size())
            family = name;
    installed.insert(path, family);
    return family;
}

QString Family(const QString& faceName) {
    if (faceName.compare(u"Arial"_s, Qt::CaseInsensitive) == 0)
        return u"Liberation Sans"_s;
    if (faceName.compare(QString::fromUtf16(OutLineName), Qt::CaseInsensitive) == 0) {
        const QString family = InstallOutLine();
        return family.isEmpty() ? faceName : family;
    }
    return faceName;
}

QFont Make(const QString& faceName, int pointSize, bool bold, bool italic) {
    QFont font(Family(faceName));
    // A point is 96/72 pixels; the pixel height is rounded as the platform's font mapping does.
    font.setPixelSize(std::max(1, qRound(pointSize * 96.0 / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    // Outlines unhinted: the same face can come from two files (the system's and the program
    // folder's) whose platform settings differ, and a ticket must draw the same from either.
    // Unhinted glyphs also scale evenly between the canvas and the paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace TTicketFonts
