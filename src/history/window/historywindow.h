#pragma once

#include "history/historydb.h"
#include "history/historyoverview.h"

#include <QWidget>

#include <vector>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QPrinter;

// "Přehled provozu": for a day, week or month and one or all queues, the arrivals per hour
// (bars, with the average of the same range in the four weeks before), the median and
// 90th-percentile wait per hour of arrival (lines), each with its numbers in a table below, and
// the served / not come / removed counts with the busiest hours. Exports the rows as CSV and the
// page as a one-page PDF, or prints it. Reads "history.db" of the program folder (or the path
// given).
class THistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit THistoryWindow(const QString& path = {}, QWidget* parent = nullptr);
    ~THistoryWindow() override;

    // Shows the range around date (THistoryOverview::Periods) of a queue key (empty for all).
    void ShowRange(QDate date, int period, const QString& queue = {});
    // The rows shown, as CSV; false when the file cannot be written.
    bool ExportCsv(const QString& fileName) const;
    // The one-page report as PDF.
    bool SavePdf(const QString& fileName);

    QComboBox* Period;
    QDateEdit* Date;
    QComboBox* Queue;
    QChartView* ArrivalsView;
    QChartView* WaitView;
    QTableWidget* ArrivalsTable;
    QTableWidget* WaitTable;
    QTableWidget* Summary;
    QPushButton* CsvButton;
    QPushButton* PdfButton;
    QPushButton* PrintButton;

    const std::vector<THistoryRow>& Rows() const { return ShownRows; }
    const THistoryOverview& Overview() const { return Shown; }

private:
    void Refresh();
    void FillCharts();
    void FillTables();
    void Render(QPrinter& printer);
    QString Title() const;
    THistoryDb Db;
    std::vector<THistoryRow> ShownRows;
    THistoryOverview Shown;
};
