#pragma once

#include "store/storepaths.h"

#include <QDateTime>
#include <QString>

// Small helpers shared by the whole engine.

QString PadNumber3(int value);
QString PadNumber2(int value);
// Keeps 0-9, '+' and '-' and converts the rest; an empty or malformed remainder gives 0.
int ParseNumber(const QString& text);
// Integer power; an exponent of 0 or less gives 1.
int Power(int base, int exponent);
// Binary logarithm rounded to the nearest integer (a queue mask back to its number); 0 for
// values below 1.
int Log2(int value);
// The time of day as "h:mm" (8:07).
QString ShortTime(const QDateTime& time);
QString ShortTime(double dateTimeNumber);

// Half of the free space, at least 0.
int CenteredStart(int desktopExtent, int size);
// The start moved back so that [start, start + size) ends inside [0, desktopExtent).
int KeepInside(int start, int size, int desktopExtent);
// The same for a desktop area that begins at origin rather than 0 (a panel above or to the
// left, a screen left of the primary one); positions are those of the whole desktop.
int CenteredStartIn(int origin, int extent, int size);
int KeepInsideArea(int start, int size, int origin, int extent);

// Creates the program folder and its data folders, and copies the shipped assets that are
// missing. Manual pages ship by topic: a topic of which the folder has any page is left whole,
// so pages that the surgery deleted or renumbered do not come back. Returns false when the
// folder cannot be created.
bool PrepareProgramFolder();
// Where the assets that ship with the program lie, first those that take precedence: the
// folder named by $LOBRANA_ASSETS, the installed one, the source tree's and the build's
// generated assets (empty when none is found).
QStringList AssetsFolders();

// A manual page's file name "T.n.rtf" (or "T.n.jpg"): its topic T and page number n. False
// when the part between the last two dots is not a page number from 1 to MaxManualPage.
inline constexpr int MaxManualPage = 999;
bool ReadPageFileName(const QString& fileName, QString* topic, int* page);

// Paths are stored with '/'; a stored '\' is read as '/'.
QString NormalizeStoredPath(const QString& path);
// A path inside the program folder loses that prefix; any other comes back unchanged.
QString RelativeToProgram(const QString& path);
// An absolute path comes back unchanged; any other is appended to the program folder.
QString AbsoluteFromProgram(const QString& name);
// The file name without its folder and extension.
QString BaseName(const QString& path);
