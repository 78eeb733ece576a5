/*
 * Small free helpers for the engine: padded numbers and lenient parsing, integer arithmetic, short
 * time texts, window placement on a desktop area, and the program folder with its stored paths.
 * PrepareProgramFolder ties the folder helpers together. It creates the folder and its data
 * subfolders and collects the manual topics already present through ReadPageFileName. It then
 * copies each missing file from every folder AssetsFolders lists, skipping pages of kept topics.
 * The stored-path helpers first turn '\' into '/' and resolve relative names against
 * ProgramFolder.
 */
#include "engine/helpers.h"

#include "engine/datetime.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString EnvPath(const char* name) {
    // An unset variable gives an empty string, which AssetsFolders skips.
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

QString PadNumber3(int value) {
    // Zero-filled to at least three digits, never cut: 7 gives "007" and 1234 stays "1234".
    return u"%1"_s.arg(value, 3, 10, QChar(u'0'));
}
QString PadNumber2(int value) {
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

int ParseNumber(const QString& text) {
    QString kept;
    // Signs are kept wherever they stand: "A-12b" becomes "-12" and gives -12, but "1-2" fails
    // toInt and gives 0.
    for (QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
            kept.append(c);
    bool ok = false;
    int value = kept.toInt(&ok);
    return ok ? value : 0;
}

int Power(int base, int exponent) {
    int result = 1;
    // Plain repeated multiplication: Power(3, 4) loops four times to 81.
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

int Log2(int value) {
    if (value < 1)
        return 0;
    // The real logarithm is rounded, so powers of two map back exactly (8 gives 3) and 12 (about
    // 3.58) gives 4.
    return int(std::lround(std::log2(double(value))));
}

QString ShortTime(const QDateTime& time) {
    QString text = time.time().toString(u"h:mm:ss"_s);
    // Drops the trailing ":ss", so 8:07:45 becomes "8:07".
    text.chop(3);
    return text;
}

QString ShortTime(double dateTimeNumber) {
    return ShortTime(DateTimeNumber::ToDateTime(dateTimeNumber));
}

int CenteredStart(int desktopExtent, int size) {
    // A 1920-wide desktop and an 800-wide window give 560; a window wider than the desktop gives
    // 0, not a negative start.
    return qMax(0, (desktopExtent - size) / 2);
}

int KeepInside(int start, int size, int desktopExtent) {
    // Start 1500 with size 600 in 1920 would end at 2100, so it becomes 1320; a window larger than
    // the extent ends at 0 through qMax.
    if (start + size > desktopExtent)
        start = desktopExtent - size;
    return qMax(0, start);
}

int CenteredStartIn(int origin, int extent, int size) {
    // Origin 100, extent 1000 and size 400 give 100 + 300 = 400.
    return origin + CenteredStart(extent, size);
}

int KeepInsideArea(int start, int size, int origin, int extent) {
    // Start 1000, size 400, origin 100, extent 1000: the relative start 900 is moved back to 600,
    // giving 700.
    return origin + KeepInside(start - origin, size, extent);
}

QStringList AssetsFolders() {
    QStringList candidates;
    QString env = EnvPath("LOBRANA_ASSETS");
    if (!env.isEmpty())
        candidates << env;
    if (QCoreApplication::instance()) {
        QString exe = QCoreApplication::applicationDirPath();
        // Only asked when an application object exists, since applicationDirPath needs one.
        candidates << exe + u"/../share/lobrana/assets"_s << exe + u"/../../../assets"_s
                   << exe + u"/../../assets"_s;
    }
    candidates << QString::fromUtf8(LOBRANA_SOURCE_DIR "/assets");
    QStringList folders;
    for (const QString& c : candidates) {
        // Each candidate is resolved to a cleaned absolute path, so one folder reached two ways is
        // listed once, at its first place.
        const QString folder = QDir::cleanPath(QFileInfo(c).absoluteFilePath());
        if (QFileInfo(c).isDir() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

bool ReadPageFileName(const QString& fileName, QString* topic, int* page) {
    const int last = fileName.lastIndexOf(u'.');
    // "Kamera.2.rtf" gives the number "2" and the topic "Kamera"; a name with one dot, or whose
    // earlier dot is its first character, fails.
    const int before = last > 0 ? fileName.lastIndexOf(u'.', last - 1) : -1;
    if (before <= 0)
        return false;
    const QString number = fileName.mid(before + 1, last - before - 1).trimmed();
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 1 || n > MaxManualPage)
        return false;
    *topic = fileName.left(before);
    *page = n;
    return true;
}

bool PrepareProgramFolder() {
    QDir folder(ProgramFolder());
    // Only this step decides the return value; subfolders and copies below do not.
    if (!folder.mkpath(u"."_s))
        return false;
    // It holds the configuration store with the camera's password: the program's user's alone.
    RestrictProgramFolder();
    const QString manual = u"Návody"_s;
    for (const auto& sub : {u"Zvuky"_s, u"Fotky"_s, manual, u"Obrázky"_s, u"Font"_s})
        folder.mkpath(sub);
    QString topic;
    int page = 0;
    QSet<QString> keptTopics;
    // Topics are gathered before copying, so pages copied in this call never protect their topic.
    for (const QString& name : QDir(folder.filePath(manual)).entryList({u"*.rtf"_s}, QDir::Files))
        if (ReadPageFileName(name, &topic, &page))
            keptTopics.insert(topic);
    for (const QString& assets : AssetsFolders()) {
        QDirIterator it(assets, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString source = it.next();
            QString relative = QDir(assets).relativeFilePath(source);
            QString target = folder.filePath(relative);
            // The preferred assets folder comes first and an existing file is never overwritten,
            // so the first folder wins for a shared name.
            if (QFileInfo::exists(target))
                continue;
            // Only files directly in the manual folder match, as a deeper file's relative folder
            // differs from the manual name.
            if (QFileInfo(relative).path() == manual &&
                ReadPageFileName(it.fileName(), &topic, &page) && keptTopics.contains(topic))
                continue;
            folder.mkpath(QFileInfo(relative).path());
            QFile::copy(source, target);
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    return true;
}

QString NormalizeStoredPath(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString RelativeToProgram(const QString& path) {
    QString p = NormalizeStoredPath(path);
    QString folder = ProgramFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QString fileFolder = QFileInfo(p).path() + u'/';
    // The trailing '/' on both sides keeps a sibling folder whose name merely begins with the
    // program folder's name from matching.
    if (QFileInfo(p).isAbsolute() && fileFolder.startsWith(folder))
        return p.mid(folder.size());
    return p;
}

QString AbsoluteFromProgram(const QString& name) {
    QString p = NormalizeStoredPath(name);
    if (QDir::isAbsolutePath(p))
        return p;
    return QDir(ProgramFolder()).filePath(p);
}

QString BaseName(const QString& path) {
    // "a\b.tar.gz" gives "b.tar"; ".hidden" stays whole because its dot is first.
    QString name = NormalizeStoredPath(path).section(u'/', -1);
    int dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}
