// The shape of the code: which folder may include which, checked against every include of the
// sources and against the libraries that the build links.
//
// Rules:
// - A file includes another folder's header only when the table below lets its folder reach
//   that folder (directly or through folders it may include), and only when its library links
//   the library that lists the header.
// - The table and the links of the build agree: every edge is backed by a link, and no library
//   links one outside its folder's reach. The table has no cycle, so every edge runs from a
//   higher folder to a lower one.
// - Private headers: the headers of the setup pages (an editors/ or designer/ folder) belong to
//   the desktop. Another page folder reaches only the shared base pages of engine/editors; only
//   the operator window and the program's assembly (operator/, app/) see every page. A header
//   named *_p.h is private to its own folder.
// - A file includes a Qt module's header only when its library links that module (the engine
//   core never includes a widget header).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Folder -> the folders its files may include, besides its own. What a listed folder may
// include is allowed as well.
const QHash<QString, QStringList>& Table() {
    static const QHash<QString, QStringList> table = {
        {u"src/store"_s, {}},
        {u"src/bus"_s, {}},
        {u"src/codec"_s, {}},
        {u"src/netaccess"_s, {}},
        {u"src/engine"_s, {u"src/store"_s, u"src/codec"_s}},
        {u"src/engine/editors"_s, {u"src/engine"_s, u"src/netaccess"_s}},
        {u"src/link"_s, {u"src/engine"_s, u"src/netaccess"_s}},
        {u"src/devices"_s, {u"src/engine"_s, u"src/bus"_s}},
        {u"src/devices/editors"_s,
         {u"src/devices"_s, u"src/engine/editors"_s, u"src/tickets"_s, u"src/audio"_s}},
        {u"src/tickets"_s, {u"src/engine"_s, u"src/codec"_s}},
        {u"src/tickets/designer"_s, {u"src/tickets"_s, u"src/engine/editors"_s}},
        {u"src/audio"_s, {u"src/engine"_s}},
        {u"src/audio/editors"_s, {u"src/audio"_s, u"src/engine/editors"_s}},
        {u"src/cameras"_s, {u"src/engine"_s, u"src/link"_s}},
        {u"src/cameras/editors"_s, {u"src/cameras"_s, u"src/engine/editors"_s}},
        {u"src/screen"_s, {u"src/engine"_s}},
        {u"src/screen/editors"_s, {u"src/screen"_s, u"src/engine/editors"_s}},
        {u"src/manual"_s, {u"src/engine"_s}},
        {u"src/history"_s, {u"src/engine"_s}},
        {u"src/history/window"_s, {u"src/history"_s}},
        {u"src/operator"_s,
         {u"src/engine/editors"_s, u"src/link"_s, u"src/manual"_s, u"src/audio/editors"_s}},
        {u"src/kamera"_s, {u"src/link"_s}},
        {u"src/app"_s,
         {u"src/operator"_s, u"src/engine/editors"_s, u"src/devices/editors"_s,
          u"src/cameras/editors"_s, u"src/audio/editors"_s, u"src/screen/editors"_s,
          u"src/tickets/designer"_s, u"src/link"_s, u"src/history"_s, u"src/history/window"_s}},
        {u"tools/devsim"_s, {u"src/bus"_s, u"src/codec"_s}},
        {u"tools/reg"_s, {u"src/store"_s}},
        {u"tools/ticket"_s, {u"src/tickets"_s}},
        {u"tools/report"_s, {u"src/history"_s}},
    };
    return table;
}

// The folders the table lets `folder` include, its own included.
QSet<QString> Reach(const QString& folder) {
    QSet<QString> seen{folder};
    QStringList todo{folder};
    while (!todo.isEmpty())
        for (const QString& next : Table().value(todo.takeFirst()))
            if (!seen.contains(next)) {
                seen.insert(next);
                todo.append(next);
            }
    return seen;
}

bool IsPageFolder(const QString& folder) {
    return folder.endsWith(u"/editors"_s) || folder.endsWith(u"/designer"_s);
}

struct TInclude {
    QString File; // relative to the source tree
    int Line = 0;
    QString Text;   // as written
    QString Target; // the header, relative to the source tree; empty for a Qt header
    bool Angled = false;
};

// What the build says (written by tests/structure/CMakeLists.txt).
struct TBuild {
    QHash<QString, QString> FolderOf;       // target -> folder
    QHash<QString, QSet<QString>> Links;    // target -> targets and Qt modules it links
    QHash<QString, QStringList> TargetsOf;  // file -> targets built from it
    QHash<QString, QString> ModuleOfHeader; // "QWidget" -> "Qt6::Widgets"
    QStringList Files;                      // every file some target is built from
};

} // namespace

class TLayering : public QObject {
    Q_OBJECT

    QDir Root{QStringLiteral(LOBRANA_SOURCE_DIR)};
    TBuild Build;
    QList<TInclude> Includes;

    QString Relative(const QString& path) const { return Root.relativeFilePath(path); }
    // The folder of the library built from the file (a generator in a subfolder belongs to its
    // library's folder), else where the file lies.
    QString FolderOfFile(const QString& file) const {
        const QStringList targets = Build.TargetsOf.value(file);
        return targets.isEmpty() ? QFileInfo(file).path() : Build.FolderOf.value(targets.first());
    }

    void ReadBuild() {
        QFile data(QStringLiteral(LOBRANA_LAYERING_DATA));
        QVERIFY2(data.open(QIODevice::ReadOnly), qPrintable(data.fileName()));
        const QStringList lines = QString::fromUtf8(data.readAll()).split(u'\n');
        for (const QString& line : lines) {
            QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            if (words.size() < 2)
                continue;
            const QString kind = words.takeFirst();
            const QString name = words.takeFirst();
            if (kind == u"target"_s && !words.isEmpty()) {
                Build.FolderOf.insert(name, words.first());
            } else if (kind == u"links"_s) {
                Build.Links[name] = QSet<QString>(words.begin(), words.end());
            } else if (kind == u"sources"_s) {
                for (const QString& file : std::as_const(words)) {
                    const QString relative = Relative(file);
                    if (!Build.TargetsOf.contains(relative))
                        Build.Files.append(relative);
                    Build.TargetsOf[relative].append(name);
                }
            } else if (kind == u"qtmodule"_s && !words.isEmpty()) {
                const QDir headers(words.first());
                for (const QString& header : headers.entryList(QDir::Files))
                    if (header.startsWith(u'Q') && !header.contains(u'.'))
                        Build.ModuleOfHeader.insert(header, name);
            }
        }
    }

    void ReadIncludes() {
        static const QRegularExpression include(u"^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"_s);
        for (const QString& file : std::as_const(Build.Files)) {
            QFile source(Root.filePath(file));
            if (!source.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch m = include.match(lines[i]);
                if (!m.hasMatch())
                    continue;
                TInclude inc{file, i + 1, m.captured(2), {}, m.captured(1) == u"<"_s};
                if (!inc.Angled) {
                    // "folder/header.h" from src/, or a header beside the file.
                    for (const QString& candidate :
                         {u"src/"_s + inc.Text, QFileInfo(file).path() + u'/' + inc.Text}) {
                        if (QFileInfo::exists(Root.filePath(candidate))) {
                            inc.Target = QDir::cleanPath(candidate);
                            break;
                        }
                    }
                    if (inc.Target.isEmpty())
                        continue; // generated (moc) or outside the tree
                }
                Includes.append(inc);
            }
        }
    }

    static QString Where(const TInclude& inc) {
        return u"%1:%2: #include %3"_s.arg(inc.File).arg(inc.Line).arg(inc.Text);
    }

    // The targets of the file's folder that link `library` (or are it).
    bool FileLinks(const QString& file, const QString& library) const {
        for (const QString& target : Build.TargetsOf.value(file))
            if (target == library || Build.Links.value(target).contains(library))
                return true;
        return false;
    }

    static void Report(const QStringList& faults) {
        if (!faults.isEmpty())
            QFAIL(qPrintable(u"\n"_s + faults.join(u'\n')));
    }

private slots:
    void initTestCase() {
        ReadBuild();
        ReadIncludes();
        QVERIFY2(Build.Files.size() > 100, "the build's list of sources was not read");
        QVERIFY(!Build.ModuleOfHeader.isEmpty());
    }

    // Every folder that builds a library or a program has its place in the table.
    void everyFolderIsInTheTable() {
        QStringList faults;
        for (const QString& folder : Build.FolderOf)
            if (!Table().contains(folder) && !faults.contains(folder))
                faults << folder + u": not in the layering table"_s;
        Report(faults);
    }

    // The table's edges run one way: no folder reaches itself again.
    void tableHasNoCycle() {
        QStringList faults;
        for (auto it = Table().begin(); it != Table().end(); ++it)
            for (const QString& next : it.value())
                if (Reach(next).contains(it.key()))
                    faults << u"%1 -> %2 closes a cycle"_s.arg(it.key(), next);
        Report(faults);
    }

    // Each edge of the table is a link of the build: some library of the folder links some
    // library of the folder it may include.
    void tableMatchesTheLinks() {
        QStringList faults;
        for (auto it = Table().begin(); it != Table().end(); ++it)
            for (const QString& lower : it.value()) {
                bool linked = false;
                for (auto t = Build.FolderOf.begin(); t != Build.FolderOf.end() && !linked; ++t) {
                    if (t.value() != it.key())
                        continue;
                    for (const QString& lib : Build.Links.value(t.key()))
                        linked = linked || Build.FolderOf.value(lib) == lower;
                }
                if (!linked)
                    faults
                        << u"the table lets %1 include %2, but no library of %1 links one of %2"_s
                               .arg(it.key(), lower);
            }
        Report(faults);
    }

    // Nothing links a library the table keeps out of its reach: the simulator and the bus link
    // neither the engine, the tickets nor the store; no lower library links a higher one.
    void linksFollowTheTable() {
        QStringList faults;
        for (auto t = Build.FolderOf.begin(); t != Build.FolderOf.end(); ++t) {
            const QSet<QString> reach = Reach(t.value());
            for (const QString& lib : Build.Links.value(t.key())) {
                const QString folder = Build.FolderOf.value(lib);
                if (!folder.isEmpty() && !reach.contains(folder))
                    faults << u"%1 (%2) links %3 (%4)"_s.arg(t.key(), t.value(), lib, folder);
            }
        }
        Report(faults);
    }

    void includesFollowTheTable() {
        QStringList faults;
        for (const TInclude& inc : std::as_const(Includes)) {
            if (inc.Target.isEmpty())
                continue;
            const QString from = FolderOfFile(inc.File);
            const QString to = FolderOfFile(inc.Target);
            if (Build.TargetsOf.contains(inc.Target) && !Reach(from).contains(to))
                faults << Where(inc) + u"  (%1 may not include %2)"_s.arg(from, to);
        }
        Report(faults);
    }

    // The library that lists the header is linked by the includer's library: a folder with two
    // libraries (link/: the message bus apart from the TCP link) is told apart.
    void includesFollowTheLinks() {
        QStringList faults;
        for (const TInclude& inc : std::as_const(Includes)) {
            const QStringList owners = Build.TargetsOf.value(inc.Target);
            if (inc.Target.isEmpty() || owners.isEmpty())
                continue;
            bool linked = false;
            for (const QString& owner : owners)
                linked = linked || FileLinks(inc.File, owner);
            if (!linked)
                faults << Where(inc) +
                              u"  (%1 does not link %2)"_s.arg(
                                  Build.TargetsOf.value(inc.File).join(u','), owners.join(u','));
        }
        Report(faults);
    }

    void privateHeadersStayHome() {
        QStringList faults;
        for (const TInclude& inc : std::as_const(Includes)) {
            if (inc.Target.isEmpty())
                continue;
            const QString from = FolderOfFile(inc.File);
            const QString to = FolderOfFile(inc.Target);
            if (from == to)
                continue;
            if (QFileInfo(inc.Target).completeBaseName().endsWith(u"_p"_s))
                faults << Where(inc) + u"  (a private header of %1)"_s.arg(to);
            const bool desktop = from == u"src/operator"_s || from == u"src/app"_s;
            if (IsPageFolder(to) && to != u"src/engine/editors"_s && !desktop)
                faults << Where(inc) + u"  (a setup page of %1, private to the desktop)"_s.arg(to);
        }
        Report(faults);
    }

    void qtHeadersFollowTheLinks() {
        QStringList faults;
        for (const TInclude& inc : std::as_const(Includes)) {
            if (!inc.Angled)
                continue;
            const QString header = inc.Text.section(u'/', -1);
            const QString module = Build.ModuleOfHeader.value(header);
            if (!module.isEmpty() && !FileLinks(inc.File, module))
                faults << Where(inc) + u"  (%1 does not link %2)"_s.arg(
                                           Build.TargetsOf.value(inc.File).join(u','), module);
        }
        Report(faults);
    }
};

QTEST_GUILESS_MAIN(TLayering)
#include "tst_layering.moc"
