// "Přehled provozu" over a generated history on disk: a day of 120 patients shown with its
// charts and tables (the screenshot is kept), exported as CSV read back by a parser and as PDF
// read back by pdftotext; the period chosen through its control; a month of 400 days x 200.

#include "support/testenv.h"

#include "engine/candidate.h"
#include "history/historydb.h"
#include "history/window/historywindow.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QDate kDay(2025, 3, 12); // a Wednesday

THistoryRow Patient(QDate day, int number, QTime arrival, int waitMinutes, int state,
                    const QString& queue = u"001"_s) {
    THistoryRow row;
    TCandidateTrace& t = row.Trace;
    t.Day = day;
    t.IssuedMs = qint64(number) * 1000 + day.toJulianDay();
    t.Number = number;
    t.QueueKey = queue;
    t.QueueName = queue == u"001"_s ? u"K lékaři"_s : u"K sestře"_s;
    t.Kind = TCandidate::Ordinary;
    t.Arrival = arrival;
    t.State = state;
    if (waitMinutes >= 0) {
        t.FirstCall = arrival.addSecs(waitMinutes * 60);
        t.LastCall = t.FirstCall;
        t.Calls = 1;
        if (state == TCandidate::Done)
            t.Finish = t.FirstCall.addSecs(600);
    }
    return row;
}

// 120 patients from 7:00: hour 8 has exactly five, waiting 10-50 minutes; 102 are served, 11 did
// not come, 7 were removed.
std::vector<THistoryRow> BusyDay(QDate day) {
    std::vector<THistoryRow> rows;
    const int waits8[] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i)
        rows.push_back(Patient(day, 100 + i, QTime(8, i * 10), waits8[i], TCandidate::Done));
    for (int i = 5; i < 120; ++i) {
        const int hour = i < 60 ? 9 + (i - 5) / 11 : 14 + (i - 60) / 20; // 9-13, then 14-16
        const int state = i % 10 == 0   ? TCandidate::NotCame
                          : i % 15 == 1 ? TCandidateTrace::Removed
                                        : TCandidate::Done;
        rows.push_back(Patient(day, 100 + i, QTime(hour, (i * 7) % 60), 5 + i % 25, state,
                               i % 3 == 0 ? u"002"_s : u"001"_s));
    }
    return rows;
}

QList<QStringList> ParseCsv(const QByteArray& bytes) {
    QList<QStringList> rows;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            rows << text.split(u';');
    }
    return rows;
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    void dayOfPatients() {
        TTestEnv env;
        THistoryDb db;
        QVERIFY(db.Open(THistoryDb::DefaultPath(), true));
        std::vector<THistoryRow> rows = BusyDay(kDay);
        // The same weekday a week and two weeks before: 10 arrivals at 9 each.
        for (int week = 1; week <= 2; ++week)
            for (int i = 0; i < 10; ++i)
                rows.push_back(
                    Patient(kDay.addDays(-7 * week), 500 + i, QTime(9, i), 5, TCandidate::Done));
        QVERIFY(db.Write(rows));
        db.Close();

        THistoryWindow window;
        window.ShowRange(kDay, THistoryOverview::Day);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // It fits 1366x768, and a 1920x1080 screen at 150 % (1280x720 in the window's units).
        const QSize least = window.minimumSizeHint();
        QVERIFY2(least.width() <= 1280 && least.height() <= 720,
                 qPrintable(u"%1x%2"_s.arg(least.width()).arg(least.height())));

        const THistoryOverview& o = window.Overview();
        QCOMPARE(o.Total, 120);
        QCOMPARE(o.NotCome, 11);
        QCOMPARE(o.Removed, 7);
        QCOMPARE(o.Served, 102);
        QCOMPARE(o.Arrivals[8], 5);
        QCOMPARE(o.MedianWait[8], 30);
        QCOMPARE(o.P90Wait[8], 50);
        QCOMPARE(o.Compared[9], 5.0); // 20 arrivals over the 4 weeks before
        // The table under the chart: hour 8's column.
        QTableWidget* arrivals = window.ArrivalsTable;
        int column8 = -1;
        int sum = 0;
        for (int c = 0; c < arrivals->columnCount(); ++c) {
            if (arrivals->horizontalHeaderItem(c)->text() == u"8"_s)
                column8 = c;
            sum += arrivals->item(0, c)->text().toInt();
        }
        QVERIFY(column8 >= 0);
        QCOMPARE(sum, 120);
        QCOMPARE(window.WaitTable->item(0, column8)->text(), u"30"_s);
        QCOMPARE(window.WaitTable->item(1, column8)->text(), u"50"_s);
        // Labelled axes on both charts.
        for (QChartView* view : {window.ArrivalsView, window.WaitView}) {
            QCOMPARE(view->chart()->axes().size(), 2);
            for (QAbstractAxis* axis : view->chart()->axes())
                QVERIFY(!axis->titleText().isEmpty());
        }
        const QString artifacts = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts"_s;
        QDir().mkpath(artifacts);
        QVERIFY(window.grab().save(artifacts + u"/history-day.png"_s));

        // The rows as CSV, read back.
        const QString csvName = QDir(env.Path()).filePath(u"day.csv"_s);
        QVERIFY(window.ExportCsv(csvName));
        QFile csv(csvName);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QStringList> table = ParseCsv(csv.readAll());
        QCOMPARE(table.size(), 121);
        QCOMPARE(table.first(), THistoryRow::Columns());
        const int state = int(table.first().indexOf(u"state"_s));
        QCOMPARE(std::count_if(table.begin() + 1, table.end(),
                               [&](const QStringList& r) { return r.at(state) == u"Nepřišel"_s; }),
                 11);

        // The page as PDF, read back.
        const QString pdfName = QDir(env.Path()).filePath(u"day.pdf"_s);
        QVERIFY(window.SavePdf(pdfName));
        QProcess text;
        text.start(u"pdftotext"_s, {pdfName, u"-"_s});
        QVERIFY(text.waitForFinished(20000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains(u"Přehled provozu"_s), qPrintable(page));
        QVERIFY2(page.contains(u"Nepřišlo: 11"_s), qPrintable(page));
        QVERIFY2(page.contains(u"Medián (min)"_s), qPrintable(page));

        // One queue through its control.
        window.Queue->setCurrentIndex(window.Queue->findData(u"002"_s));
        QCOMPARE(window.Overview().Total, 38); // every third of 5..119
    }

    // 400 days of 200 patients: a month opens with its 200 a day.
    void yearAndMore() {
        TTestEnv env;
        THistoryDb db;
        QVERIFY(db.Open(THistoryDb::DefaultPath(), true));
        std::vector<THistoryRow> rows;
        rows.reserve(80000);
        for (int d = 0; d < 400; ++d)
            for (int i = 0; i < 200; ++i)
                rows.push_back(Patient(kDay.addDays(-d), 100 + i, QTime(7 + i / 20, (i * 3) % 60),
                                       i % 40, TCandidate::Done));
        QVERIFY(db.Write(rows));
        db.Close();
        THistoryWindow window;
        window.Date->setDate(kDay);
        window.Period->setCurrentIndex(THistoryOverview::Month);
        QCOMPARE(window.Overview().Total, 12 * 200); // 1-12 March
        window.Date->setDate(QDate(2025, 2, 10));
        QCOMPARE(window.Overview().Total, 28 * 200);
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
