/*
 * Keeps a registry-like tree of keys and typed values in an SQLite file, and TRegistry adds a
 * current key with relative paths. Key and value names are matched by their Fold form. Each SQL
 * text is prepared once into a Slot of Stmts. Found key ids are cached by folded path in KeyCache,
 * which is emptied when another connection commits or when a subtree is deleted or undone. Writes
 * run inside a stack of Levels: the outermost is an immediate transaction, the inner ones are
 * savepoints, and a failed batch undoes itself and every batch around it. Stores are shared per
 * hive through Hive until CloseHives.
 */
#include "store/registry.h"

#include "store/storepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <map>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Indexes into Stmts, one per SQL text, so each statement is prepared once and reused.
enum Slot {
    sFindChild,
    sInsertKey,
    sSubkeys,
    sReadValue,
    sWriteValue,
    sDeleteValue,
    sDeleteValues,
    sValues,
    sDataVersion,
    sKeyName,
    sDeleteKey,
    sKeyExists,
    sChildIds,
    sKeyParent,
};

// The root key, which the schema inserts with an empty name and a NULL parent; every path walk
// starts here.
constexpr qint64 kRootId = 1;

// keys is the tree: each row names its parent, and the unique index on (parent, fold) allows only
// one child per folded name. vals is keyed by (key, fold), so names that differ only in case are
// one value. IF NOT EXISTS and INSERT OR IGNORE let the script run on every open.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    fold BLOB NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data,
    PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', x'');
)sql";

// When the scope ends, on every return path, it rewinds a cached statement and drops its bindings,
// so the next use of that slot starts clean.
struct Reset {
    sqlite3_stmt* S;
    ~Reset() {
        if (S) {
            sqlite3_reset(S);
            sqlite3_clear_bindings(S);
        }
    }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary QByteArray may be destroyed right
// after the call.
void BindText(sqlite3_stmt* s, int i, const QByteArray& utf8) {
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* s, int i, const QByteArray& bytes) {
    sqlite3_bind_blob(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Takes the text by its byte count rather than by a terminator.
QString ColumnText(sqlite3_stmt* s, int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(s, i));
}

QByteArray ColumnBlob(sqlite3_stmt* s, int i) {
    auto p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return QByteArray(p, sqlite3_column_bytes(s, i));
}

// Integers come back as qint32, matching WriteValue, which stores data.toInt(). DateTime comes
// back as the raw day number.
QVariant ColumnData(sqlite3_stmt* s, int i, TValueType type) {
    switch (type) {
    case TValueType::Integer:
        return QVariant(qint32(sqlite3_column_int64(s, i)));
    case TValueType::Bool:
        return QVariant(sqlite3_column_int64(s, i) != 0);
    case TValueType::DateTime:
        return QVariant(sqlite3_column_double(s, i));
    case TValueType::Text:
        return QVariant(ColumnText(s, i));
    case TValueType::Binary:
        return QVariant(ColumnBlob(s, i));
    case TValueType::None:
        break;
    }
    return {};
}

// A value larger than the store's bound (left by an older program or made by hand) is not
// handed out: the statement gives NULL instead of its data, so a read never copies it. (Those
// in the file when it opens are set aside at once: see SetAsideOversized.)
#define kBoundedData "CASE WHEN length(data) > 65536 THEN NULL ELSE data END"
// Fails the build if MaxValueBytes changes while the SQL texts here still say 65536.
static_assert(TConfigStore::MaxValueBytes == 65536);

// True for a text or binary value that kBoundedData turned into NULL, or whose bytes exceed the
// bound. A text of 40000 characters passes the length() test in SQL, yet it can take more than
// 65536 bytes in UTF-8, so both tests are needed.
bool Oversized(sqlite3_stmt* s, int i, TValueType type) {
    if (type != TValueType::Text && type != TValueType::Binary)
        return false;
    // A text's length counts characters: its bytes may still pass the bound.
    return sqlite3_column_type(s, i) == SQLITE_NULL ||
           sqlite3_column_bytes(s, i) > TConfigStore::MaxValueBytes;
}

// One store per hive, made on first use and kept until CloseHives.
std::map<THive, std::unique_ptr<TConfigStore>>& Hives() {
    static std::map<THive, std::unique_ptr<TConfigStore>> hives;
    return hives;
}

} // namespace

// If the open or the schema fails, Db stays null. Exec, Prepare and CanWrite then fail, so every
// later call returns its failure value.
TConfigStore::TConfigStore(const QString& fileName) : Path(fileName) {
    // The store holds the camera's password: a new folder and file are the user's alone (SQLite
    // gives its journal files the file's permissions).
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    // O_EXCL makes this a no-op when the file exists. A new file starts with mode 0600 before
    // SQLite opens it.
    if (const int fd = ::open(QFile::encodeName(fileName).constData(),
                              O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        fd >= 0)
        ::close(fd);
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(fileName.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close(db);
        return;
    }
    Db = db;
    // Waits up to ten seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(Db, 10000);
    // With WAL, readers go on while one writer works; FULL syncs the log at each commit.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    // Must be set on every connection for the schema's ON DELETE CASCADE clauses to take effect.
    Exec("PRAGMA foreign_keys=ON");
    if (!Exec(kSchema)) {
        sqlite3_close(Db);
        Db = nullptr;
        return;
    }
    SetAsideOversized();
}

void TConfigStore::SetAsideOversized() {
    // A value's whole record is the key of its row, so SQLite reads all of a huge one whenever a
    // search passes it: one left by an older program (or made by hand) would cost every lookup
    // of its key seconds. It moves, whole, to a table of its own, where nothing reads it.
    const char* find = "SELECT key, name FROM vals WHERE type IN (2, 5) AND length(data) > 65536";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(Db, find, -1, &s, nullptr) != SQLITE_OK)
        return;
    QList<QPair<qint64, QString>> found;
    // Collected before the move so that the warnings can name each value even when the move fails.
    while (sqlite3_step(s) == SQLITE_ROW)
        found.append({sqlite3_column_int64(s, 0), ColumnText(s, 1)});
    sqlite3_finalize(s);
    if (found.isEmpty())
        return;
    // Copy and delete run in one immediate transaction, so each value ends up in exactly one of
    // the two tables. The && chain stops at the first step that fails.
    const bool moved =
        Exec("BEGIN IMMEDIATE") &&
        Exec("CREATE TABLE IF NOT EXISTS oversized_vals("
             "key INTEGER REFERENCES keys(id) ON DELETE CASCADE, fold BLOB, name TEXT, "
             "type INTEGER, data)") &&
        Exec("INSERT INTO oversized_vals(key, fold, name, type, data) SELECT key, fold, name, "
             "type, data FROM vals WHERE type IN (2, 5) AND length(data) > 65536") &&
        Exec("DELETE FROM vals WHERE type IN (2, 5) AND length(data) > 65536") && Exec("COMMIT");
    // Undoes a half-done move; the values then stay in vals, where kBoundedData still hides them
    // from reads.
    if (!moved)
        Exec("ROLLBACK");
    for (const auto& [key, name] : found)
        qWarning("configuration store %s: value \"%s\" of %s is larger than 64 KB and reads as "
                 "missing%s",
                 qPrintable(Path), qPrintable(Visible(name)), qPrintable(Visible(KeyPath(key))),
                 moved ? "; it is kept aside in the table oversized_vals" : "");
}

TConfigStore::~TConfigStore() {
    // Statements must be finalized before sqlite3_close, which otherwise refuses to close the
    // connection.
    for (auto*& s : Stmts) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (Db)
        sqlite3_close(Db);
}

QString TConfigStore::HiveFileName(THive hive) {
    if (hive == THive::User)
        return UserConfigFolder() + u"/user.db"_s;
    return ProgramFolder() + u"/registry.db"_s;
}

// Replaces the open store when HiveFileName now gives a different file; the old store and its
// connection are destroyed then.
TConfigStore& TConfigStore::Hive(THive hive) {
    auto& hives = Hives();
    QString file = HiveFileName(hive);
    auto it = hives.find(hive);
    if (it == hives.end() || it->second->FileName() != file) {
        hives[hive] = std::make_unique<TConfigStore>(file);
        return *hives[hive];
    }
    return *it->second;
}

void TConfigStore::CloseHives() {
    // Destroys every store, closing its connection; a later Hive call opens them again.
    Hives().clear();
}

bool TConfigStore::Exec(const char* sql) {
    if (!Db)
        return false;
    return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Prepares a slot's statement once and returns the cached statement afterwards. The sql argument
// is ignored once the slot is filled, so each slot must always be used with the same text. A
// failed prepare leaves the slot empty, and it is tried again on the next call.
sqlite3_stmt* TConfigStore::Prepare(int slot, const char* sql) {
    if (!Db)
        return nullptr;
    if (!Stmts[slot] && sqlite3_prepare_v3(Db, sql, -1, SQLITE_PREPARE_PERSISTENT, &Stmts[slot],
                                           nullptr) != SQLITE_OK) {
        Stmts[slot] = nullptr;
    }
    return Stmts[slot];
}

// Both kinds of slash separate, and empty parts are dropped: "/A//b\" gives A and b.
QStringList TConfigStore::SplitPath(const QString& path) {
    QString p = path;
    p.replace(u'/', u'\\');
    return p.split(u'\\', Qt::SkipEmptyParts);
}

// Pure ASCII is lowercased byte by byte; anything else uses Unicode case folding, stored as UTF-8.
// "Name" and "NAME" both give "name".
QByteArray TConfigStore::Fold(const QString& name) {
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return name.toLatin1().toLower();
    return name.toCaseFolded().toUtf8();
}

void TConfigStore::CheckForeignChanges() {
    sqlite3_stmt* s = Prepare(sDataVersion, "PRAGMA data_version");
    if (!s)
        return;
    Reset r{s};
    if (sqlite3_step(s) == SQLITE_ROW) {
        qint64 version = sqlite3_column_int64(s, 0);
        if (version != DataVersion) {
            KeyCache.clear();
            DataVersion = version;
        }
    }
}

// The number changes whenever the data may have changed: after this connection's writes
// (total_changes64), after foreign commits (data_version), or after an undo, since Close sets
// SeenChanges to -1. given is shared by all stores, so two stores never return the same number.
quint64 TConfigStore::Generation() {
    static quint64 given = 0; // main thread only, as the store
    CheckForeignChanges();
    const qint64 changes = Db ? sqlite3_total_changes64(Db) : 0;
    if (Gen == 0 || changes != SeenChanges || DataVersion != SeenVersion) {
        SeenChanges = changes;
        SeenVersion = DataVersion;
        Gen = ++given;
    }
    return Gen;
}

// Returns 0 when there is no such child; 0 is never a key id, so callers use it as "not found".
qint64 TConfigStore::ChildKey(qint64 parent, const QString& name) {
    sqlite3_stmt* s = Prepare(sFindChild, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    if (!s)
        return 0;
    Reset r{s};
    sqlite3_bind_int64(s, 1, parent);
    BindBlob(s, 2, Fold(name));
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
}

// The cache key puts a backslash before each folded part, so "A\b" and "/a/B" share one entry.
// Only keys that are found get cached; a miss walks the tree again on every call.
qint64 TConfigStore::FindKey(const QString& path) {
    if (!Db)
        return 0;
    CheckForeignChanges();
    const QStringList parts = SplitPath(path);
    QByteArray folded;
    for (const QString& p : parts)
        folded += '\\' + Fold(p);
    if (auto it = KeyCache.constFind(folded); it != KeyCache.constEnd())
        return it.value();
    qint64 id = kRootId;
    // An empty path has no parts and gives the root.
    for (const QString& p : parts) {
        id = ChildKey(id, p);
        if (id == 0)
            return 0;
    }
    KeyCache.insert(folded, id);
    return id;
}

// An existing key is returned even when writes are refused. Otherwise the names and the depth are
// checked, then the missing levels are created in one transaction. A failed insert marks the level
// failed, so Commit undoes the levels made so far and the call returns 0.
qint64 TConfigStore::CreateKey(const QString& path) {
    if (!Db)
        return 0;
    if (qint64 id = FindKey(path))
        return id;
    if (!CanWrite())
        return 0;
    if (const QString fault = PathFault(path); !fault.isEmpty()) {
        qWarning("configuration store %s: key %s is refused: %s", qPrintable(Path),
                 qPrintable(Visible(path)), qPrintable(fault));
        return 0;
    }
    const QStringList parts = SplitPath(path);
    if (parts.size() > MaxKeyDepth) {
        qWarning("configuration store %s: a key path deeper than %d levels is refused",
                 qPrintable(Path), MaxKeyDepth);
        return 0;
    }
    if (!Begin())
        return 0;
    qint64 id = kRootId;
    for (const QString& p : parts) {
        qint64 child = ChildKey(id, p);
        if (child == 0) {
            sqlite3_stmt* s = Prepare(sInsertKey, "INSERT INTO keys(parent, name, fold) "
                                                  "VALUES(?1, ?2, ?3)");
            if (!s) {
                MarkFailed();
                break;
            }
            Reset r{s};
            sqlite3_bind_int64(s, 1, id);
            BindText(s, 2, p.toUtf8());
            BindBlob(s, 3, Fold(p));
            if (sqlite3_step(s) != SQLITE_DONE) {
                MarkFailed();
                break;
            }
            // The new row's id becomes the parent of the next part.
            child = sqlite3_last_insert_rowid(Db);
        }
        id = child;
    }
    if (!Commit())
        return 0;
    return id;
}

bool TConfigStore::DeleteKey(const QString& path) {
    qint64 id = FindKey(path);
    // The root can be cleared but not deleted.
    if (id == 0 || id == kRootId || !CanWrite())
        return false;
    return DeleteSubtree(id, true);
}

bool TConfigStore::ClearKey(const QString& path) {
    qint64 id = FindKey(path);
    if (id == 0 || !CanWrite())
        return false;
    return DeleteSubtree(id, false);
}

bool TConfigStore::DeleteSubtree(qint64 key, bool withKey) {
    // The subtree is gathered level by level and deleted from its leaves up, so that the
    // foreign keys' cascade never has to recurse (SQLite stops that at 1000 levels).
    std::vector<qint64> ids{key};
    sqlite3_stmt* children = Prepare(sChildIds, "SELECT id FROM keys WHERE parent=?1");
    sqlite3_stmt* drop = Prepare(sDeleteKey, "DELETE FROM keys WHERE id=?1");
    if (!children || !drop || !Begin())
        return false;
    // ids grows while it is read, which makes this a breadth-first walk. Walking it backwards
    // therefore meets every child before its parent.
    for (size_t i = 0; i < ids.size(); ++i) {
        Reset r{children};
        sqlite3_bind_int64(children, 1, ids[i]);
        while (sqlite3_step(children) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(children, 0));
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        // Values go first. A failed statement marks the level failed, so the Commit below undoes
        // the whole delete.
        if (!DeleteAllValues(*it))
            break;
        // ClearKey keeps the key itself but removes its values and its subkeys.
        if (*it == key && !withKey)
            continue;
        Reset r{drop};
        sqlite3_bind_int64(drop, 1, *it);
        if (sqlite3_step(drop) != SQLITE_DONE) {
            MarkFailed();
            break;
        }
    }
    // Any cached id inside the subtree may be gone now, so the whole cache is dropped.
    KeyCache.clear();
    return Commit();
}

QStringList TConfigStore::SubkeyNames(qint64 key) {
    QStringList names;
    sqlite3_stmt* s =
        Prepare(sSubkeys, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold, name");
    if (!s || key == 0)
        return names;
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    while (sqlite3_step(s) == SQLITE_ROW)
        names << ColumnText(s, 0);
    return names;
}

// Walks the parents up to the root and joins their names; the root alone gives a single backslash.
QString TConfigStore::KeyPath(qint64 key) {
    sqlite3_stmt* s = Prepare(sKeyParent, "SELECT parent, name FROM keys WHERE id=?1");
    QStringList names;
    // Bounded: a key made by hand could name itself as its parent.
    for (int level = 0; s && key != 0 && key != kRootId && level <= MaxKeyDepth; ++level) {
        Reset r{s};
        sqlite3_bind_int64(s, 1, key);
        if (sqlite3_step(s) != SQLITE_ROW)
            break;
        names.prepend(ColumnText(s, 1));
        key = sqlite3_column_int64(s, 0);
    }
    return u'\\' + names.join(u'\\');
}

// Warns once per key path and name for the life of the store, because reads of the same value may
// repeat.
void TConfigStore::WarnOversized(qint64 key, const QString& name) {
    const QString where = KeyPath(key) + u'\\' + name;
    if (WarnedOversized.contains(where))
        return;
    WarnedOversized.insert(where);
    qWarning("configuration store %s: value \"%s\" of %s is larger than 64 KB and is read as "
             "missing",
             qPrintable(Path), qPrintable(Visible(name)), qPrintable(Visible(KeyPath(key))));
}

// Returns why a name is refused, or an empty string when the name is allowed.
QString TConfigStore::NameFault(const QString& name) {
    if (name.isEmpty())
        return u"an empty name"_s;
    if (name == u"."_s || name == u".."_s)
        return u"the name \"%1\""_s.arg(name);
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return u"the name \"%1\" with a control character"_s.arg(Visible(name));
    return {};
}

// Separators at the ends are trimmed first. emptyNames then decides whether an empty part inside
// the path, as in "a\\b", is refused or skipped.
QString TConfigStore::PathFault(const QString& path, bool emptyNames) {
    QString p = path;
    p.replace(u'/', u'\\');
    QStringList names = p.split(u'\\');
    // Separators at either end name nothing.
    while (!names.isEmpty() && names.first().isEmpty())
        names.removeFirst();
    while (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty() && !emptyNames)
            continue;
        if (const QString fault = NameFault(name); !fault.isEmpty())
            return fault;
    }
    return {};
}

// The size checked against MaxValueBytes: UTF-8 bytes for text, raw bytes for binary, and 8 for
// the fixed-size types, which therefore always pass.
qsizetype TConfigStore::DataBytes(TValueType type, const QVariant& data) {
    switch (type) {
    case TValueType::Text:
        return data.toString().toUtf8().size();
    case TValueType::Binary:
        return data.toByteArray().size();
    case TValueType::Integer:
    case TValueType::Bool:
    case TValueType::DateTime:
    case TValueType::None:
        break;
    }
    return 8;
}

// Shows control characters as \x and their hex code (at least two digits), so names stay readable
// in warnings.
QString TConfigStore::Visible(const QString& name) {
    QString out;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            out += u"\\x%1"_s.arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

QString TConfigStore::KeyName(qint64 key) {
    sqlite3_stmt* s = Prepare(sKeyName, "SELECT name FROM keys WHERE id=?1");
    if (!s)
        return {};
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    return sqlite3_step(s) == SQLITE_ROW ? ColumnText(s, 0) : QString();
}

// A row whose type is outside 1 to 5, or whose data is over the bound, reads as missing. out is
// left unchanged in that case.
bool TConfigStore::ReadValue(qint64 key, const QString& name, TRegValue& out) {
    sqlite3_stmt* s = Prepare(sReadValue, "SELECT type, " kBoundedData
                                          ", name FROM vals WHERE key=?1 AND fold=?2");
    if (!s || key == 0)
        return false;
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    BindBlob(s, 2, Fold(name));
    if (sqlite3_step(s) != SQLITE_ROW)
        return false;
    int type = sqlite3_column_int(s, 0);
    if (type < 1 || type > 5)
        return false;
    if (Oversized(s, 1, TValueType(type))) {
        WarnOversized(key, ColumnText(s, 2));
        return false;
    }
    out.Type = TValueType(type);
    out.Data = ColumnData(s, 1, out.Type);
    out.Name = ColumnText(s, 2);
    return true;
}

bool TConfigStore::HasValue(qint64 key, const QString& name) {
    TRegValue v;
    return ReadValue(key, name, v);
}

// Inserts the value or replaces it under its folded name. On conflict only type and data change,
// so the stored name keeps its first spelling.
bool TConfigStore::WriteValue(qint64 key, const QString& name, TValueType type,
                              const QVariant& data) {
    sqlite3_stmt* s =
        Prepare(sWriteValue, "INSERT INTO vals(key, fold, name, type, data) "
                             "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key, fold) DO UPDATE SET "
                             "type=excluded.type, data=excluded.data");
    if (!s || key == 0 || !CanWrite())
        return false;
    // A refused name or size fails only this write: a batch around it goes on.
    if (const QString fault = NameFault(name); !fault.isEmpty()) {
        qWarning("configuration store %s: %s in %s is refused", qPrintable(Path), qPrintable(fault),
                 qPrintable(Visible(KeyPath(key))));
        return false;
    }
    if (const qsizetype bytes = DataBytes(type, data); bytes > MaxValueBytes) {
        qWarning("configuration store %s: value \"%s\" of %s is refused: %lld bytes, more than "
                 "64 KB",
                 qPrintable(Path), qPrintable(Visible(name)), qPrintable(Visible(KeyPath(key))),
                 qint64(bytes));
        return false;
    }
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    BindBlob(s, 2, Fold(name));
    BindText(s, 3, name.toUtf8());
    sqlite3_bind_int(s, 4, int(type));
    switch (type) {
    case TValueType::Integer:
        sqlite3_bind_int64(s, 5, data.toInt());
        break;
    case TValueType::Bool:
        sqlite3_bind_int64(s, 5, data.toBool() ? 1 : 0);
        break;
    case TValueType::DateTime:
        sqlite3_bind_double(s, 5, data.toDouble());
        break;
    case TValueType::Text:
        BindText(s, 5, data.toString().toUtf8());
        break;
    case TValueType::Binary:
        BindBlob(s, 5, data.toByteArray());
        break;
    case TValueType::None:
        // None has no data to store, so nothing is written and the level is not marked failed.
        return false;
    }
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE)
        return true;
    // A key deleted meanwhile fails only this statement: the caller opens the key anew.
    if ((rc & 0xff) != SQLITE_CONSTRAINT)
        MarkFailed();
    return false;
}

bool TConfigStore::DeleteValue(qint64 key, const QString& name) {
    sqlite3_stmt* s = Prepare(sDeleteValue, "DELETE FROM vals WHERE key=?1 AND fold=?2");
    if (!s || key == 0 || !CanWrite())
        return false;
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    BindBlob(s, 2, Fold(name));
    if (sqlite3_step(s) != SQLITE_DONE) {
        MarkFailed();
        return false;
    }
    // True only when a row was removed; a missing value gives false without failing the level.
    return sqlite3_changes(Db) > 0;
}

bool TConfigStore::DeleteAllValues(qint64 key) {
    sqlite3_stmt* s = Prepare(sDeleteValues, "DELETE FROM vals WHERE key=?1");
    if (!s || key == 0 || !CanWrite())
        return false;
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    if (sqlite3_step(s) != SQLITE_DONE) {
        MarkFailed();
        return false;
    }
    return true;
}

// Rows with an unknown type or oversized data are left out of the list rather than reported.
QList<TRegValue> TConfigStore::Values(qint64 key) {
    QList<TRegValue> values;
    sqlite3_stmt* s = Prepare(sValues, "SELECT name, type, " kBoundedData
                                       " FROM vals WHERE key=?1 ORDER BY fold, name");
    if (!s || key == 0)
        return values;
    Reset r{s};
    sqlite3_bind_int64(s, 1, key);
    while (sqlite3_step(s) == SQLITE_ROW) {
        int type = sqlite3_column_int(s, 1);
        if (type < 1 || type > 5)
            continue;
        if (Oversized(s, 2, TValueType(type))) {
            WarnOversized(key, ColumnText(s, 0));
            continue;
        }
        TRegValue v;
        v.Name = ColumnText(s, 0);
        v.Type = TValueType(type);
        v.Data = ColumnData(s, 2, v.Type);
        values << v;
    }
    return values;
}

QStringList TConfigStore::ValueNames(qint64 key) {
    QStringList names;
    for (const TRegValue& v : Values(key))
        names << v.Name;
    return names;
}

// Each Open that succeeds, and each batch Open that fails, pushes one Level, which needs exactly
// one Close. A plain Open that fails pushes nothing. The savepoint name is the depth before the
// push: the second level is sp1, the third sp2.
bool TConfigStore::Open(bool batch) {
    if (!Db)
        return false;
    // The outermost level takes the write lock at once (waiting up to the busy timeout): a
    // deferred one would find, at its first write, that another process wrote since it began,
    // and SQLite would refuse that write and every later one.
    QByteArray sql = Levels.empty() ? QByteArray("BEGIN IMMEDIATE")
                                    : "SAVEPOINT sp" + QByteArray::number(Levels.size());
    const bool ok = Exec(sql.constData());
    if (!ok && batch) {
        // The batch runs all the same, refusing its writes, and ends as failed.
        qWarning("configuration store %s: cannot begin a batch: %s", qPrintable(Path),
                 sqlite3_errmsg(Db));
        // Opened is false, so Close only pops it without running SQL. Failed and Batch make
        // CanWrite refuse writes until it is popped.
        Levels.push_back({true, true, false});
        return false;
    }
    if (!ok)
        return false;
    Levels.push_back({false, batch, true});
    return true;
}

// Commits or releases the top level when it has not failed; otherwise, or when that step fails,
// rolls it back. Returns true only after a successful commit or release.
bool TConfigStore::Close() {
    if (Levels.empty())
        return false;
    Level level = Levels.back();
    Levels.pop_back();
    if (!level.Opened)
        return false;
    // The remaining depth after the pop equals the depth Open used to name this savepoint.
    QByteArray sp = "sp" + QByteArray::number(Levels.size());
    if (!level.Failed) {
        if (Exec(Levels.empty() ? "COMMIT" : ("RELEASE " + sp).constData()))
            return true;
    }
    if (Levels.empty()) {
        Exec("ROLLBACK");
    } else {
        Exec(("ROLLBACK TO " + sp).constData());
        // ROLLBACK TO leaves the savepoint on the stack, so it is released afterwards.
        Exec(("RELEASE " + sp).constData());
    }
    KeyCache.clear();
    SeenChanges = -1; // what was undone changed the data back
    if (level.Batch)
        qWarning("configuration store %s: a batch failed and was undone", qPrintable(Path));
    return false;
}

void TConfigStore::MarkFailed() {
    if (Levels.empty())
        return;
    // The failing level is undone; so is every batch around it, which must not stay half
    // applied. A plain transaction around it decides for itself from the result it gets.
    Levels.back().Failed = true;
    for (Level& level : Levels)
        if (level.Batch)
            level.Failed = true;
}

// A failed batch anywhere in the stack blocks writes, even in plain levels inside it.
bool TConfigStore::CanWrite() const {
    for (const Level& level : Levels)
        if (level.Batch && level.Failed)
            return false;
    return Db != nullptr;
}

bool TConfigStore::Begin() {
    return Open(false);
}
bool TConfigStore::Commit() {
    return Close();
}

// Marks only the top level failed, so Close undoes that level and leaves the levels around it as
// they are.
void TConfigStore::Rollback() {
    if (Levels.empty())
        return;
    Levels.back().Failed = true;
    Close();
}

bool TConfigStore::BeginBatch() {
    return Open(true);
}
bool TConfigStore::EndBatch() {
    return Close();
}

// --- TRegistry ---

TRegistry::TRegistry(THive hive) : StorePtr(&TConfigStore::Hive(hive)) {}
TRegistry::TRegistry(TConfigStore& store) : StorePtr(&store) {}

// A path that starts with a separator is taken from the root; any other path is relative to the
// open key. With Current \A\B, "c/d" becomes \A\B\c\d.
QString TRegistry::Resolve(const QString& path) const {
    QString p = path;
    p.replace(u'/', u'\\');
    if (p.startsWith(u'\\') || Current.isEmpty())
        return p;
    return Current + u'\\' + p;
}

// Current is kept with one leading backslash and single separators, in the caller's spelling
// rather than the stored names' case.
bool TRegistry::OpenKey(const QString& path, bool canCreate) {
    QString full = Resolve(path);
    qint64 id = canCreate ? StorePtr->CreateKey(full) : StorePtr->FindKey(full);
    if (id == 0)
        return false;
    CurrentId = id;
    Current = u'\\' + TConfigStore::SplitPath(full).join(u'\\');
    return true;
}

void TRegistry::CloseKey() {
    CurrentId = 0;
    Current.clear();
}

bool TRegistry::KeyExists(const QString& path) {
    return StorePtr->FindKey(Resolve(path)) != 0;
}
bool TRegistry::CreateKey(const QString& path) {
    return StorePtr->CreateKey(Resolve(path)) != 0;
}

// If the open key was this key or lay beneath it, the open key is closed.
bool TRegistry::DeleteKey(const QString& path) {
    QString full = Resolve(path);
    bool ok = StorePtr->DeleteKey(full);
    if (ok && CurrentId != 0 && StorePtr->FindKey(Current) == 0)
        CloseKey();
    return ok;
}

bool TRegistry::Read(const QString& name, TRegValue& out) {
    return CurrentId != 0 && StorePtr->ReadValue(CurrentId, name, out);
}

bool TRegistry::Write(const QString& name, TValueType type, const QVariant& data) {
    if (CurrentId == 0)
        return false;
    if (StorePtr->WriteValue(CurrentId, name, type, data))
        return true;
    // A refused name or size stays refused.
    if (!TConfigStore::NameFault(name).isEmpty() ||
        TConfigStore::DataBytes(type, data) > TConfigStore::MaxValueBytes)
        return false;
    // The key may have been deleted by another process since it was opened: open it anew.
    // Key ids are never reused, so a stale id can never reach another key.
    qint64 id = StorePtr->CreateKey(Current);
    if (id == 0)
        return false;
    // Later reads and writes use the new id; Current stays as it was.
    CurrentId = id;
    return StorePtr->WriteValue(CurrentId, name, type, data);
}

bool TRegistry::ValueExists(const QString& name) {
    return CurrentId != 0 && StorePtr->HasValue(CurrentId, name);
}

TValueType TRegistry::GetDataType(const QString& name) {
    TRegValue v;
    return Read(name, v) ? v.Type : TValueType::None;
}

bool TRegistry::DeleteValue(const QString& name) {
    return CurrentId != 0 && StorePtr->DeleteValue(CurrentId, name);
}

QStringList TRegistry::GetValueNames() {
    return CurrentId != 0 ? StorePtr->ValueNames(CurrentId) : QStringList();
}

QStringList TRegistry::GetKeyNames() {
    return CurrentId != 0 ? StorePtr->SubkeyNames(CurrentId) : QStringList();
}

// Bool values read as 0 or 1; any other type gives the default.
int TRegistry::ReadInteger(const QString& name, int defaultValue) {
    TRegValue v;
    if (!Read(name, v))
        return defaultValue;
    switch (v.Type) {
    case TValueType::Integer:
    case TValueType::Bool:
        return v.Data.toInt();
    default:
        return defaultValue;
    }
}

QString TRegistry::ReadString(const QString& name, const QString& defaultValue) {
    TRegValue v;
    return Read(name, v) && v.Type == TValueType::Text ? v.Data.toString() : defaultValue;
}

bool TRegistry::ReadBool(const QString& name, bool defaultValue) {
    TRegValue v;
    if (!Read(name, v))
        return defaultValue;
    if (v.Type == TValueType::Bool || v.Type == TValueType::Integer)
        return v.Data.toInt() != 0;
    return defaultValue;
}

double TRegistry::ReadDateTime(const QString& name, double defaultValue) {
    TRegValue v;
    if (!Read(name, v))
        return defaultValue;
    if (v.Type == TValueType::DateTime)
        return v.Data.toDouble();
    // Eight raw bytes are taken as a double in the machine's byte order.
    if (v.Type == TValueType::Binary && v.Data.toByteArray().size() == 8) {
        double d;
        memcpy(&d, v.Data.toByteArray().constData(), 8);
        return d;
    }
    return defaultValue;
}

QByteArray TRegistry::ReadBinaryData(const QString& name, const QByteArray& defaultValue) {
    TRegValue v;
    return Read(name, v) && v.Type == TValueType::Binary ? v.Data.toByteArray() : defaultValue;
}

bool TRegistry::WriteInteger(const QString& name, int value) {
    return Write(name, TValueType::Integer, QVariant(qint32(value)));
}
bool TRegistry::WriteString(const QString& name, const QString& value) {
    return Write(name, TValueType::Text, QVariant(value));
}
bool TRegistry::WriteBool(const QString& name, bool value) {
    return Write(name, TValueType::Bool, QVariant(value));
}
bool TRegistry::WriteDateTime(const QString& name, double value) {
    return Write(name, TValueType::DateTime, QVariant(value));
}
bool TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
    return Write(name, TValueType::Binary, QVariant(value));
}

// Deletes each subkey of the open key in one transaction; the open key and its values stay.
// Returns at once when CurrentPath is empty.
void ClearSubkeys(TRegistry& reg) {
    const QStringList names = reg.GetKeyNames();
    QString path = reg.CurrentPath();
    if (path.isEmpty())
        return;
    TConfigStore& store = reg.Store();
    store.Begin();
    for (const QString& name : names)
        store.DeleteKey(path + u'\\' + name);
    store.Commit();
}

// Removes the values of the key at path in that hive and keeps the key and its subkeys; nothing
// happens when the key does not exist.
void ClearValues(const QString& path, THive hive) {
    TConfigStore& store = TConfigStore::Hive(hive);
    if (qint64 id = store.FindKey(path))
        store.DeleteAllValues(id);
}
