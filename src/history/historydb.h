#pragma once

#include "engine/engineports.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

// One row of the history: a candidate's day (a TCandidateTrace with the door's entry time).
struct THistoryRow {
    TCandidateTrace Trace;
    QTime DoorEntry; // invalid when no door sensor reported it

    // The columns of the report, in order, and this row's values as text (empty for none).
    static QStringList Columns();
    QStringList Values() const;
    // Whole minutes from arrival to the first call, and from the first call to done; -1 for
    // none.
    int WaitMinutes() const;
    int ServeMinutes() const;
};

// Rows as CSV (UTF-8, a header row, ';' between fields, fields quoted where needed) and as a
// JSON array of objects with the same names.
QByteArray HistoryCsv(const std::vector<THistoryRow>& rows);
QByteArray HistoryJson(const std::vector<THistoryRow>& rows);

// "history.db": one connection, used by one thread at a time. Written in WAL mode with full
// sync; created owner-only. Every error is kept in Error().
class THistoryDb {
public:
    THistoryDb() = default;
    ~THistoryDb();
    THistoryDb(const THistoryDb&) = delete;
    THistoryDb& operator=(const THistoryDb&) = delete;

    // "history.db" in the program folder.
    static QString DefaultPath();
    // Opens (and for writing creates) the file. A missing file opened for reading is an empty
    // history: true, with no rows.
    bool Open(const QString& path, bool writable);
    bool IsOpen() const { return Db != nullptr; }
    void Close();

    // Inserts or updates the rows in one transaction. A row keeps the door time and the
    // by-hand mark it had once.
    bool Write(const std::vector<THistoryRow>& rows);
    // Takes the candidate's row out (a press that was taken back).
    bool Forget(const TCandidateTrace& candidate);
    // Deletes the days before the date.
    bool DeleteBefore(QDate date);

    // The rows of the days from..to (inclusive), of one queue key or all (empty), in order of
    // day, arrival and queue.
    std::vector<THistoryRow> Rows(QDate from, QDate to, const QString& queue = {}) const;
    // The queue keys that appear in the history.
    QStringList QueueKeys() const;

    QString Error() const { return LastError; }
    // The errno-like code of the last failure (SQLITE_FULL, SQLITE_IOERR...); 0 for none.
    int ErrorCode() const { return LastCode; }

private:
    bool Exec(const char* sql);
    bool Fail() const;
    // Ends the open transaction, keeping the error that ended it; false.
    bool RollBack();
    sqlite3* Db = nullptr;
    mutable QString LastError;
    mutable int LastCode = 0;
};
