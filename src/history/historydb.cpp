/*
 * Keeps each candidate's day as one row of an SQLite table, keyed by day, issue time, number and
 * draw, and turns rows into report text. THistoryDb owns one connection. Open must succeed before
 * Write, Forget and DeleteBefore, which otherwise fail with SQLITE_CANTOPEN, while Rows and
 * QueueKeys then return nothing. Failures go through Fail, which copies the connection's code and
 * message into LastCode and LastError. Values gives a row's seventeen texts in the order of
 * Columns, and both HistoryCsv and HistoryJson are built from them.
 */
#include "history/historydb.h"

#include "engine/candidate.h"
#include "store/storepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Days are stored as yyyy-MM-dd text, so the plain text comparisons in Rows and DeleteBefore
// follow date order. The index is keyed by queue and then day.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS visits(
  day TEXT NOT NULL, issued INTEGER NOT NULL, number INTEGER NOT NULL, draw INTEGER NOT NULL,
  queue TEXT NOT NULL, queue_name TEXT NOT NULL, reason INTEGER NOT NULL, reason_name TEXT NOT NULL,
  kind INTEGER NOT NULL, by_hand INTEGER NOT NULL, arrival TEXT, first_call TEXT, last_call TEXT,
  finish TEXT, door_entry TEXT, state INTEGER NOT NULL, calls INTEGER NOT NULL, station TEXT,
  PRIMARY KEY(day, issued, number, draw));
CREATE INDEX IF NOT EXISTS visits_queue ON visits(queue, day);
)";

// A row written again overwrites most columns. The exceptions: by_hand keeps 1 once set (max), and
// door_entry and station keep their stored value when the new one is NULL (coalesce).
constexpr char kUpsert[] = R"(
INSERT INTO visits(day, issued, number, draw, queue, queue_name, reason, reason_name, kind,
  by_hand, arrival, first_call, last_call, finish, door_entry, state, calls, station)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)
ON CONFLICT(day, issued, number, draw) DO UPDATE SET queue = excluded.queue,
  queue_name = excluded.queue_name, reason = excluded.reason, reason_name = excluded.reason_name,
  kind = excluded.kind, by_hand = max(by_hand, excluded.by_hand), arrival = excluded.arrival,
  first_call = excluded.first_call, last_call = excluded.last_call, finish = excluded.finish,
  door_entry = coalesce(excluded.door_entry, door_entry), state = excluded.state,
  calls = excluded.calls, station = coalesce(excluded.station, station)
)";

const QString kTimeFormat = u"HH:mm:ss"_s;
const QString kDateFormat = u"yyyy-MM-dd"_s;

QString TimeText(QTime t) {
    return t.isValid() ? t.toString(kTimeFormat) : QString();
}

// Empty text becomes SQL NULL only when asked, as for times and the station. SQLITE_TRANSIENT
// makes SQLite copy the bytes, which is needed because utf8 is destroyed when the function
// returns.
void BindText(sqlite3_stmt* s, int i, const QString& text, bool nullWhenEmpty = false) {
    if (nullWhenEmpty && text.isEmpty()) {
        sqlite3_bind_null(s, i);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString ColumnText(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    // A NULL column gives a null QString, which Rows turns into an invalid QTime for missing
    // times.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, i)) : QString();
}

// Finalizes the statement when it leaves scope; copying is deleted so no statement is finalized
// twice. S stays null when preparing failed, and callers check for that.
struct TStatement {
    TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &S, nullptr); }
    ~TStatement() { sqlite3_finalize(S); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* S = nullptr;
};

QString KindText(const TCandidateTrace& t) {
    if (t.ByHand)
        return u"ručně"_s;
    return t.Kind == TCandidate::Urgent ? u"naléhavý"_s : u"běžný"_s;
}

QString StateText(int state) {
    return state == TCandidateTrace::Removed ? u"Odstraněn"_s : TCandidate::StateName(state);
}

int MinutesBetween(QTime from, QTime to) {
    if (!from.isValid() || !to.isValid() || to < from)
        return -1;
    // Rounds to the nearest minute, halves up: 89 s gives 1 and 90 s gives 2. A later time before
    // the earlier one, such as a finish past midnight, gives -1.
    return int((from.secsTo(to) + 30) / 60);
}

// The columns that are numbers in JSON.
bool IsNumberColumn(int column) {
    // Indices into Columns: number, reason, calls, wait_min and serve_min.
    return column == 3 || column == 4 || column == 13 || column == 14 || column == 15;
}

QByteArray CsvField(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    // A field is quoted only when it holds ';', '"', CR or LF, with inner quotes doubled: a"b
    // becomes "a""b".
    if (!utf8.contains(';') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

} // namespace

QStringList THistoryRow::Columns() {
    return {u"date"_s,        u"queue"_s,      u"queue_name"_s, u"number"_s,     u"reason"_s,
            u"reason_name"_s, u"kind"_s,       u"arrival"_s,    u"first_call"_s, u"last_call"_s,
            u"finish"_s,      u"door_entry"_s, u"state"_s,      u"calls"_s,      u"wait_min"_s,
            u"serve_min"_s,   u"station"_s};
}

int THistoryRow::WaitMinutes() const {
    return MinutesBetween(Trace.Arrival, Trace.FirstCall);
}

int THistoryRow::ServeMinutes() const {
    return MinutesBetween(Trace.FirstCall, Trace.Finish);
}

QStringList THistoryRow::Values() const {
    const TCandidateTrace& t = Trace;
    auto minutes = [](int m) { return m < 0 ? QString() : QString::number(m); };
    return {t.Day.toString(kDateFormat),
            t.QueueKey,
            t.QueueName,
            QString::number(t.Number),
            QString::number(t.Reason),
            t.ReasonName,
            KindText(t),
            TimeText(t.Arrival),
            TimeText(t.FirstCall),
            TimeText(t.LastCall),
            TimeText(t.Finish),
            TimeText(DoorEntry),
            StateText(t.State),
            QString::number(t.Calls),
            minutes(WaitMinutes()),
            minutes(ServeMinutes()),
            t.Station};
}

QByteArray HistoryCsv(const std::vector<THistoryRow>& rows) {
    QByteArray out = THistoryRow::Columns().join(u';').toUtf8() + "\r\n";
    for (const THistoryRow& row : rows) {
        const QStringList values = row.Values();
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ';';
            out += CsvField(values.at(i));
        }
        out += "\r\n";
    }
    return out;
}

QByteArray HistoryJson(const std::vector<THistoryRow>& rows) {
    const QStringList columns = THistoryRow::Columns();
    QJsonArray array;
    for (const THistoryRow& row : rows) {
        const QStringList values = row.Values();
        QJsonObject object;
        for (int i = 0; i < columns.size(); ++i) {
            const QString& v = values.at(i);
            // Empty values become JSON null, except queue_name (2) and reason_name (5), which stay
            // empty strings. So number columns are converted only when non-empty.
            if (v.isEmpty() && i != 2 && i != 5)
                object.insert(columns.at(i), QJsonValue::Null);
            else if (IsNumberColumn(i))
                object.insert(columns.at(i), v.toInt());
            else
                object.insert(columns.at(i), v);
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

THistoryDb::~THistoryDb() {
    Close();
}

QString THistoryDb::DefaultPath() {
    return QDir(ProgramFolder()).filePath(u"history.db"_s);
}

bool THistoryDb::Fail() const {
    // Without a connection there is no message to read, so a fixed code and text are used.
    // Returning false lets callers write "ok || Fail()".
    LastCode = Db ? sqlite3_extended_errcode(Db) : SQLITE_CANTOPEN;
    LastError = Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : u"cannot open"_s;
    return false;
}

bool THistoryDb::Exec(const char* sql) {
    return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail();
}

bool THistoryDb::Open(const QString& path, bool writable) {
    Close();
    LastError.clear();
    LastCode = 0;
    const QByteArray name = QFile::encodeName(path);
    // Leaves Db null, so IsOpen is false and reads return no rows, and the file is not created.
    if (!writable && !QFileInfo::exists(path))
        return true;
    if (writable && !QFileInfo::exists(path)) {
        // The patients' visits: the user's alone from the first byte.
        const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // NOMUTEX gives the connection no locking of its own. sqlite3_open_v2 can return a handle even
    // when it fails, so Close runs after the error is taken from it.
    if (sqlite3_open_v2(name.constData(), &Db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        Fail();
        Close();
        return false;
    }
    sqlite3_busy_timeout(Db, 2000);
    if (!writable)
        return true;
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") || !Exec(kSchema)) {
        Close();
        return false;
    }
    return true;
}

void THistoryDb::Close() {
    if (Db)
        sqlite3_close_v2(Db);
    Db = nullptr;
}

bool THistoryDb::Write(const std::vector<THistoryRow>& rows) {
    if (!Db)
        return Fail();
    // IMMEDIATE takes the write lock at the start, so a busy database fails here rather than
    // partway through the rows.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    TStatement upsert(Db, kUpsert);
    if (!upsert.S) {
        Fail();
        Exec("ROLLBACK");
        return false;
    }
    for (const THistoryRow& row : rows) {
        const TCandidateTrace& t = row.Trace;
        sqlite3_stmt* s = upsert.S;
        // One prepared statement serves every row. reset returns it to the start, and all 18
        // parameters are bound again each time, so no value carries over from the previous row.
        sqlite3_reset(s);
        BindText(s, 1, t.Day.toString(kDateFormat));
        sqlite3_bind_int64(s, 2, t.IssuedMs);
        sqlite3_bind_int(s, 3, t.Number);
        sqlite3_bind_int(s, 4, t.Draw);
        BindText(s, 5, t.QueueKey);
        BindText(s, 6, t.QueueName);
        sqlite3_bind_int(s, 7, t.Reason);
        BindText(s, 8, t.ReasonName);
        sqlite3_bind_int(s, 9, t.Kind);
        sqlite3_bind_int(s, 10, t.ByHand ? 1 : 0);
        BindText(s, 11, TimeText(t.Arrival), true);
        BindText(s, 12, TimeText(t.FirstCall), true);
        BindText(s, 13, TimeText(t.LastCall), true);
        BindText(s, 14, TimeText(t.Finish), true);
        BindText(s, 15, TimeText(row.DoorEntry), true);
        sqlite3_bind_int(s, 16, t.State);
        sqlite3_bind_int(s, 17, t.Calls);
        BindText(s, 18, t.Station, true);
        if (sqlite3_step(s) != SQLITE_DONE) {
            Fail();
            return RollBack();
        }
    }
    // An empty list commits an empty transaction and returns true. A failed COMMIT is rolled back,
    // keeping COMMIT's error.
    return Exec("COMMIT") || RollBack();
}

bool THistoryDb::RollBack() {
    // The error that made the transaction fail is the one to tell, not the rollback's.
    const QString error = LastError;
    const int code = LastCode;
    Exec("ROLLBACK");
    LastError = error;
    LastCode = code;
    return false;
}

bool THistoryDb::Forget(const TCandidateTrace& t) {
    if (!Db)
        return Fail();
    TStatement s(Db, "DELETE FROM visits WHERE day = ?1 AND issued = ?2 AND number = ?3 AND "
                     "draw = ?4");
    if (!s.S)
        return Fail();
    BindText(s.S, 1, t.Day.toString(kDateFormat));
    sqlite3_bind_int64(s.S, 2, t.IssuedMs);
    sqlite3_bind_int(s.S, 3, t.Number);
    sqlite3_bind_int(s.S, 4, t.Draw);
    // A key that matches no row still ends with SQLITE_DONE, so forgetting an unknown candidate
    // returns true.
    return sqlite3_step(s.S) == SQLITE_DONE || Fail();
}

bool THistoryDb::DeleteBefore(QDate date) {
    if (!Db)
        return Fail();
    TStatement s(Db, "DELETE FROM visits WHERE day < ?1");
    if (!s.S)
        return Fail();
    // An invalid date gives empty text, and no day is less than '', so nothing is deleted.
    BindText(s.S, 1, date.toString(kDateFormat));
    return sqlite3_step(s.S) == SQLITE_DONE || Fail();
}

std::vector<THistoryRow> THistoryDb::Rows(QDate from, QDate to, const QString& queue) const {
    std::vector<THistoryRow> rows;
    if (!Db)
        return rows;
    TStatement s(
        Db, "SELECT day, issued, number, draw, queue, queue_name, reason, reason_name, "
            "kind, by_hand, arrival, first_call, last_call, finish, door_entry, state, "
            "calls, station FROM visits WHERE day >= ?1 AND day <= ?2 AND (?3 = '' OR queue = ?3) "
            "ORDER BY day, arrival, issued, queue, number");
    if (!s.S) {
        Fail();
        return rows;
    }
    BindText(s.S, 1, from.toString(kDateFormat));
    BindText(s.S, 2, to.toString(kDateFormat));
    BindText(s.S, 3, queue);
    auto time = [&](int i) { return QTime::fromString(ColumnText(s.S, i), kTimeFormat); };
    int rc;
    while ((rc = sqlite3_step(s.S)) == SQLITE_ROW) {
        THistoryRow row;
        TCandidateTrace& t = row.Trace;
        t.Day = QDate::fromString(ColumnText(s.S, 0), kDateFormat);
        t.IssuedMs = sqlite3_column_int64(s.S, 1);
        t.Number = sqlite3_column_int(s.S, 2);
        t.Draw = sqlite3_column_int(s.S, 3);
        t.QueueKey = ColumnText(s.S, 4);
        t.QueueName = ColumnText(s.S, 5);
        t.Reason = sqlite3_column_int(s.S, 6);
        t.ReasonName = ColumnText(s.S, 7);
        t.Kind = sqlite3_column_int(s.S, 8);
        t.ByHand = sqlite3_column_int(s.S, 9) != 0;
        t.Arrival = time(10);
        t.FirstCall = time(11);
        t.LastCall = time(12);
        t.Finish = time(13);
        row.DoorEntry = time(14);
        t.State = sqlite3_column_int(s.S, 15);
        t.Calls = sqlite3_column_int(s.S, 16);
        t.Station = ColumnText(s.S, 17);
        rows.push_back(std::move(row));
    }
    // The loop stops at the first step that is not a row. The error is recorded, but the rows read
    // so far are still returned.
    if (rc != SQLITE_DONE)
        Fail();
    return rows;
}

QStringList THistoryDb::QueueKeys() const {
    QStringList keys;
    if (!Db)
        return keys;
    TStatement s(Db, "SELECT DISTINCT queue FROM visits ORDER BY queue");
    // A failed prepare or step just ends the list, and no error is recorded.
    while (s.S && sqlite3_step(s.S) == SQLITE_ROW)
        keys.append(ColumnText(s.S, 0));
    return keys;
}
