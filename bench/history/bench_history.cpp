// The history's costs: what telling the history adds to a queue operation on the engine's path
// (a queue of 100 candidates, the writer thread doing the disk work), opening a month of a
// 400-day x 200-patient history in "Přehled provozu", and lobrana-report over a year of it.
// The program folder is a temporary folder ($LOBRANA_BENCH_DIR chooses where it lies).

#include "benchfolder.h"
#include "engine/durablefile.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "history/historydb.h"
#include "history/historyrecorder.h"
#include "history/window/historywindow.h"
#include "store/registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double Percentile(std::vector<qint64> ns, int percent) {
    std::sort(ns.begin(), ns.end());
    const size_t at = std::min(ns.size() - 1, ns.size() * size_t(percent) / 100);
    return double(ns[at]) / 1e6;
}

// Per operation: a candidate of the 100 sent to the end of the queue (its state changes, the
// file is stored, the history told when there is one).
std::vector<qint64> QueueOperations(bool withHistory, int count) {
    TSetupTree tree;
    if (withHistory)
        tree.Ports().SetHistory(new THistoryRecorder(&tree));
    tree.BuildTree();
    tree.Timer().stop();
    TQueueNode* q = tree.QueuesNode->QueueByNumber(1);
    if (!q)
        q = tree.QueuesNode->CreateQueue(1, u"K lékaři"_s, 100, 999, 200, 2);
    while (q->Candidates.size() < 100)
        q->NewCandidate(1, q->Candidates.size() % 7 == 0 ? 3 : 1, {});
    FinishDurableWrites();
    std::vector<qint64> ns;
    ns.reserve(size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        q->MoveToEnd(q->Candidates.first()->Number);
        ns.push_back(timer.nsecsElapsed());
    }
    FinishDurableWrites();
    return ns;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::unique_ptr<QTemporaryDir> dir = MakeBenchFolder();
    if (!dir)
        return 1;

    // Interleaved rounds, so that both see the same state of the disk.
    std::vector<qint64> bare, told;
    for (int round = 0; round < 5; ++round) {
        for (qint64 v : QueueOperations(false, 400))
            bare.push_back(v);
        for (qint64 v : QueueOperations(true, 400))
            told.push_back(v);
    }
    std::printf("queue operation without history: median %.4f ms, p99 %.4f ms\n",
                Percentile(bare, 50), Percentile(bare, 99));
    std::printf("queue operation with history:    median %.4f ms, p99 %.4f ms\n",
                Percentile(told, 50), Percentile(told, 99));
    std::printf("added by the history: median %.4f ms, p99 %.4f ms (goal under 0.1 ms)\n",
                Percentile(told, 50) - Percentile(bare, 50),
                Percentile(told, 99) - Percentile(bare, 99));

    // 400 days x 200 patients.
    const QDate today = QDate::currentDate();
    {
        THistoryDb db;
        if (!db.Open(THistoryDb::DefaultPath(), true))
            return 1;
        std::vector<THistoryRow> rows;
        rows.reserve(80000);
        for (int d = 0; d < 400; ++d)
            for (int i = 0; i < 200; ++i) {
                THistoryRow row;
                TCandidateTrace& t = row.Trace;
                t.Day = today.addDays(-d);
                t.IssuedMs = i;
                t.Number = 100 + i;
                t.QueueKey = i % 3 == 0 ? u"002"_s : u"001"_s;
                t.QueueName = u"K lékaři"_s;
                t.Kind = 1;
                t.Arrival = QTime(7 + i / 20, (i * 7) % 60);
                t.FirstCall = t.Arrival.addSecs(60 * (i % 40));
                t.LastCall = t.FirstCall;
                t.Finish = t.FirstCall.addSecs(600);
                t.State = 8;
                t.Calls = 1;
                rows.push_back(row);
            }
        QElapsedTimer timer;
        timer.start();
        if (!db.Write(rows))
            return 1;
        std::printf("writing 80,000 rows in one transaction: %.0f ms\n",
                    double(timer.nsecsElapsed()) / 1e6);
    }

    QElapsedTimer timer;
    timer.start();
    {
        THistoryWindow window;
        window.ShowRange(today, THistoryOverview::Month);
        window.resize(1366, 768);
        window.show();
        app.processEvents();
        std::printf("opening a month (%d rows) of 80,000 in the window: %.0f ms (goal under "
                    "1000 ms)\n",
                    int(window.Rows().size()), double(timer.nsecsElapsed()) / 1e6);
    }

    QProcess report;
    timer.start();
    report.start(QStringLiteral(LOBRANA_REPORT_EXE),
                 {u"--from"_s, today.addDays(-364).toString(Qt::ISODate), u"--to"_s,
                  today.toString(Qt::ISODate)});
    QByteArray out;
    if (!report.waitForStarted()) {
        std::printf("lobrana-report did not start: %s\n", qPrintable(report.errorString()));
        return 1;
    }
    while (report.state() != QProcess::NotRunning || report.bytesAvailable() > 0) {
        report.waitForReadyRead(1000);
        out += report.readAllStandardOutput();
    }
    if (report.exitCode() != 0)
        std::printf("lobrana-report failed: %s\n", report.readAllStandardError().constData());
    std::printf("lobrana-report over a year (%lld lines of CSV): %.0f ms (goal under 2000 ms)\n",
                qint64(out.count('\n')), double(timer.nsecsElapsed()) / 1e6);
    return report.exitCode();
}
