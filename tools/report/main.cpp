// lobrana-report: prints the history's rows of a range of days, as CSV or JSON.
//
// Exit status: 0 done, 1 a bad date, an unknown queue or a history that cannot be read, 2 the
// command line is wrong (the message says what).

#include "history/historydb.h"
#include "store/registry.h"
#include "store/storepaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Printed to stdout by --help or -h, which ends the run with status 0 before any other argument is
// checked, so options after it are ignored.
const char* const kUsage =
    "usage: lobrana-report [--config NAME] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--queue KEY]\n"
    "                      [--format csv|json]\n"
    "       lobrana-report --version\n"
    "Prints one row per candidate and day of the history, today when no range is given.\n"
    "--from alone runs to today, --to alone is that one day. KEY is the queue's key (001) or\n"
    "number (1). CSV is UTF-8 with a header row and ';' between fields; JSON is an array of\n"
    "objects with the same names.\n";

// Every error message goes to stderr as UTF-8, prefixed with the program name so it stands out
// when the tool runs inside a script.
void Complain(const QString& message) {
    std::fputs(("lobrana-report: " + message.toUtf8() + "\n").constData(), stderr);
}

// Status 1 is for problems with the data: a date, a queue or the history.
int Fail(const QString& message) {
    Complain(message);
    return 1;
}

// Status 2 is for a wrong command line, and the message points to the usage text.
int Wrong(const QString& message) {
    Complain(message + u" (lobrana-report --help shows the usage)"_s);
    return 2;
}

// A date in the form YYYY-MM-DD, or an invalid one.
QDate ParseDate(const QString& text) {
    // The pattern is compiled once and demands exactly four, two and two digits with nothing
    // around them; fromString then turns an impossible day, such as the thirtieth of February,
    // into an invalid date.
    static const QRegularExpression form(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    return form.match(text).hasMatch() ? QDate::fromString(text, u"yyyy-MM-dd"_s) : QDate();
}

// A queue's key as the configuration names it: digits are padded to three.
QString QueueKey(const QString& text) {
    bool numeric = false;
    const int n = text.toInt(&numeric);
    // Numbers from 0 to 999 are padded, so "1" becomes "001" and "42" becomes "042"; "1000", "-1"
    // or a text key are used unchanged.
    return numeric && n >= 0 && n <= 999 ? u"%1"_s.arg(n, 3, 10, QChar(u'0')) : text;
}

} // namespace

int main(int argc, char** argv) {
    UseOwnerOnlyFiles();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString config, from, to, queue, format = u"csv"_s;
    // The first argument is the program itself. Each option takes the next argument as its value,
    // and a repeated option keeps the last value given.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--help"_s || a == u"-h"_s) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == u"--version"_s) {
            std::printf("lobrana-report %s\n", LOBRANA_VERSION);
            return 0;
        }
        QString* target = a == u"--config"_s   ? &config
                          : a == u"--from"_s   ? &from
                          : a == u"--to"_s     ? &to
                          : a == u"--queue"_s  ? &queue
                          : a == u"--format"_s ? &format
                                               : nullptr;
        if (!target)
            return Wrong(u"unknown argument %1"_s.arg(a));
        // An option as the last argument has nothing left to take, so it is refused rather than
        // left empty.
        if (i + 1 >= args.size())
            return Wrong(u"%1 needs a value"_s.arg(a));
        *target = args.at(++i);
    }
    // The format is checked only after the whole line is read, so an unknown argument is reported
    // first.
    if (format != u"csv"_s && format != u"json"_s)
        return Wrong(u"--format is csv or json, not %1"_s.arg(format));
    SetConfigurationName(config);

    const QDate today = QDate::currentDate();
    QDate first = today, last = today;
    // With --from alone, the range runs to today. A start in the future makes max() pick that day
    // as the end, so the range is that single day.
    if (!from.isEmpty()) {
        first = ParseDate(from);
        if (!first.isValid())
            return Fail(u"bad date %1 (expected YYYY-MM-DD)"_s.arg(from));
        last = std::max(today, first);
    }
    if (!to.isEmpty()) {
        last = ParseDate(to);
        if (!last.isValid())
            return Fail(u"bad date %1 (expected YYYY-MM-DD)"_s.arg(to));
        // --to alone makes a one-day range. With both options, --to replaces the end worked out
        // above.
        if (from.isEmpty())
            first = last;
    }
    // Only a range given by both options can end before it starts, so both texts exist for the
    // message.
    if (last < first)
        return Fail(u"the range ends (%1) before it starts (%2)"_s.arg(to, from));

    THistoryDb db;
    if (!db.Open(THistoryDb::DefaultPath(), false))
        return Fail(
            u"the history %1 cannot be read: %2"_s.arg(THistoryDb::DefaultPath(), db.Error()));
    QString key;
    if (!queue.isEmpty()) {
        key = QueueKey(queue);
        TRegistry reg;
        // A queue is accepted if the configuration still has its key or the history knows the key,
        // so a queue since removed from the configuration can still be reported.
        if (!reg.KeyExists(RootKeyPath() + u"\\Queues\\"_s + key) && !db.QueueKeys().contains(key))
            return Fail(u"unknown queue %1"_s.arg(queue));
    }
    const std::vector<THistoryRow> rows = db.Rows(first, last, key);
    // Rows signals failure only through Error, so an empty result alone does not show whether the
    // read worked.
    if (!db.Error().isEmpty())
        return Fail(
            u"the history %1 cannot be read: %2"_s.arg(THistoryDb::DefaultPath(), db.Error()));
    const QByteArray out = format == u"json"_s ? HistoryJson(rows) : HistoryCsv(rows);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // A write error that appears only when stdout is flushed still gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
