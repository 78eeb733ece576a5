#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The configuration store: a registry of keys and typed values kept in one SQLite file per hive.
// Keys are case-insensitive and case-preserving; subkeys and values enumerate in name order.
// Every write is one transaction, so a crash never leaves half a key, and several processes may
// use one file at once. Main thread only.

enum class THive { Machine, User };

enum class TValueType { None = 0, Integer = 1, Text = 2, Bool = 3, DateTime = 4, Binary = 5 };

struct TRegValue {
    QString Name;
    TValueType Type = TValueType::None;
    QVariant Data; // qint32, QString, bool, double or QByteArray
};

class TConfigStore {
public:
    explicit TConfigStore(const QString& fileName);
    ~TConfigStore();
    TConfigStore(const TConfigStore&) = delete;
    TConfigStore& operator=(const TConfigStore&) = delete;

    // The hives of this process, opened on first use at the files the environment names.
    static TConfigStore& Hive(THive hive);
    // Closes the hives, so the next use opens them again (after the environment changed).
    static void CloseHives();
    static QString HiveFileName(THive hive);

    bool IsOpen() const { return Db != nullptr; }
    QString FileName() const { return Path; }

    // Keys lie at most this many names below the root; deeper paths are refused.
    static constexpr int MaxKeyDepth = 64;
    // A value's data (a text as UTF-8) holds at most this many bytes: a larger one is refused
    // by a write, and read as missing.
    static constexpr qsizetype MaxValueBytes = 64 * 1024;

    // Why a key or value name is refused, or "" when it is fine: an empty name, "." or "..",
    // or a name with a control character.
    static QString NameFault(const QString& name);
    // The fault of the first refused name of a key path, naming it; "" when all are fine. The
    // store skips empty names between separators; with emptyNames they are refused too (for
    // paths people type).
    static QString PathFault(const QString& path, bool emptyNames = false);
    // The size of a value's data as stored.
    static qsizetype DataBytes(TValueType type, const QVariant& data);
    // A name with its control characters shown as escapes, for messages.
    static QString Visible(const QString& name);

    // Key ids; 0 means missing. Paths use '\' or '/' between names.
    qint64 FindKey(const QString& path);
    // 0 when the path is deeper than MaxKeyDepth or the key cannot be written.
    qint64 CreateKey(const QString& path);
    // Deletes the key and its whole subtree, of any depth, as one step: false when the key is
    // missing or a part failed (then nothing is deleted).
    bool DeleteKey(const QString& path);
    // Deletes every subkey and value of the key but keeps the key, as one step.
    bool ClearKey(const QString& path);
    QStringList SubkeyNames(qint64 key);
    QString KeyName(qint64 key);

    bool ReadValue(qint64 key, const QString& name, TRegValue& out);
    bool HasValue(qint64 key, const QString& name);
    bool WriteValue(qint64 key, const QString& name, TValueType type, const QVariant& data);
    bool DeleteValue(qint64 key, const QString& name);
    bool DeleteAllValues(qint64 key);
    QList<TRegValue> Values(qint64 key);
    QStringList ValueNames(qint64 key);

    // Runs several writes as one transaction; nested calls join the outer one.
    bool Begin();
    bool Commit();
    void Rollback();
    // A batch of reads and writes in one transaction: a whole tree loads with one lock instead
    // of one per statement. It takes the write lock as it begins (waiting for another process
    // up to the busy timeout). A write that fails inside it, or a batch that cannot begin,
    // fails the whole batch: its later writes are refused and its end undoes it all and
    // returns false. A nested transaction rolled back on purpose undoes only its own part.
    bool BeginBatch();
    bool EndBatch();

    // A number that changes whenever what the store holds may have changed since it was last
    // given: a write of this process (also one undone later) or a commit of another. No number
    // is given twice in a process, also not by a hive opened again. For caches of stored values.
    quint64 Generation();

    // Raw handle for benchmarks that compare against a bare select.
    sqlite3* Handle() const { return Db; }

    static QStringList SplitPath(const QString& path);
    static QByteArray Fold(const QString& name);

private:
    struct Stmt;
    sqlite3_stmt* Prepare(int slot, const char* sql);
    qint64 ChildKey(qint64 parent, const QString& name);
    bool DeleteSubtree(qint64 key, bool withKey);
    void CheckForeignChanges();
    bool Exec(const char* sql);
    QString KeyPath(qint64 key);
    void WarnOversized(qint64 key, const QString& name);
    void SetAsideOversized();

    QString Path;
    sqlite3* Db = nullptr;
    sqlite3_stmt* Stmts[16] = {};
    QHash<QByteArray, qint64> KeyCache; // folded path -> id
    qint64 DataVersion = -1;
    quint64 Gen = 0;
    qint64 SeenChanges = -1; // this connection's changed rows when Gen was given
    qint64 SeenVersion = -1; // the data version then
    QSet<QString> WarnedOversized;
    struct Level {
        bool Failed;
        bool Batch;
        bool Opened; // false: a batch that could not begin
    };
    bool Open(bool batch);
    bool Close();
    void MarkFailed();
    // False inside a failed batch.
    bool CanWrite() const;
    std::vector<Level> Levels;
};

// A handle in the manner of a registry object: open one key, then read and write its values.
// Missing values keep the caller's default; nothing fails for a missing value.
class TRegistry {
public:
    explicit TRegistry(THive hive = THive::Machine);
    explicit TRegistry(TConfigStore& store);

    // A path starting with '\' is absolute; any other is relative to the open key.
    bool OpenKey(const QString& path, bool canCreate);
    bool OpenKeyReadOnly(const QString& path) { return OpenKey(path, false); }
    void CloseKey();
    bool KeyExists(const QString& path);
    bool CreateKey(const QString& path);
    // Deletes the key and its whole subtree.
    bool DeleteKey(const QString& path);
    QString CurrentPath() const { return Current; }
    bool HasCurrentKey() const { return CurrentId != 0; }

    bool ValueExists(const QString& name);
    TValueType GetDataType(const QString& name);
    bool DeleteValue(const QString& name);
    QStringList GetValueNames();
    QStringList GetKeyNames();

    int ReadInteger(const QString& name, int defaultValue = 0);
    QString ReadString(const QString& name, const QString& defaultValue = {});
    bool ReadBool(const QString& name, bool defaultValue = false);
    double ReadDateTime(const QString& name, double defaultValue = 0.0);
    QByteArray ReadBinaryData(const QString& name, const QByteArray& defaultValue = {});

    bool WriteInteger(const QString& name, int value);
    bool WriteString(const QString& name, const QString& value);
    bool WriteBool(const QString& name, bool value);
    bool WriteDateTime(const QString& name, double value);
    bool WriteBinaryData(const QString& name, const QByteArray& value);

    TConfigStore& Store() { return *StorePtr; }

private:
    QString Resolve(const QString& path) const;
    bool Write(const QString& name, TValueType type, const QVariant& data);
    bool Read(const QString& name, TRegValue& out);

    TConfigStore* StorePtr;
    QString Current;
    qint64 CurrentId = 0;
};

// Holds a batch open on a hive while it lives.
class TStoreBatch {
public:
    explicit TStoreBatch(THive hive = THive::Machine) : Store(TConfigStore::Hive(hive)) {
        Store.BeginBatch();
    }
    ~TStoreBatch() { End(); }
    TStoreBatch(const TStoreBatch&) = delete;
    TStoreBatch& operator=(const TStoreBatch&) = delete;
    // Ends the batch now; false when it failed and was undone.
    bool End() {
        if (Ended)
            return Result;
        Ended = true;
        Result = Store.EndBatch();
        return Result;
    }

private:
    TConfigStore& Store;
    bool Ended = false;
    bool Result = false;
};

// Deletes every subkey of the open key (values first, then the key).
void ClearSubkeys(TRegistry& reg);
// Deletes all values of the key at the path, when it exists.
void ClearValues(const QString& path, THive hive = THive::Machine);
