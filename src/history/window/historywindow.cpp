/*
 * Shows the history of a day, week or month for one or all queues as two charts, three tables and
 * a printable page. Refresh is the single path from the controls: it reads the range's rows, and
 * the same range in each compared earlier week, from Db. It builds Shown with THistoryOverview::Of
 * and redraws through FillCharts and FillTables. Render reads back the chart views and table items
 * rather than Shown, so the page matches what the window last showed. ExportCsv writes the rows of
 * the last Refresh.
 */
#include "history/window/historywindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Read-only tables with columns stretched to the width; the height cap keeps them a short strip
// under the charts.
QTableWidget* NewTable(QWidget* parent, const QString& name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setMaximumHeight(112);
    return table;
}

QChartView* NewChartView(QWidget* parent, const QString& name) {
    auto* view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 240);
    return view;
}

// Negative values, the -1 of an hour without a wait, show as a dash. Whole numbers show with no
// decimals and others with one, in Czech form: 3.0 gives "3" and 2.5 gives "2,5".
QString Number(double v) {
    return v < 0 ? u"–"_s
                 : QLocale(QLocale::Czech).toString(v, 'f', std::fmod(v, 1.0) == 0 ? 0 : 1);
}

// Rows of values per hour under a chart: the hours as columns.
void FillHours(QTableWidget* table, const THistoryOverview& o, const QStringList& names,
               const std::vector<std::function<double(int)>>& values) {
    // One column per shown hour, so hours 7 to 17 give 11 columns, and hour h lands in column h -
    // FirstHour. Each value function gets the hour, not the column, and values needs one entry per
    // name.
    const int hours = o.LastHour - o.FirstHour + 1;
    table->clear();
    table->setRowCount(int(names.size()));
    table->setColumnCount(hours);
    QStringList headers;
    for (int h = o.FirstHour; h <= o.LastHour; ++h)
        headers << QString::number(h);
    table->setHorizontalHeaderLabels(headers);
    table->setVerticalHeaderLabels(names);
    for (int r = 0; r < names.size(); ++r)
        for (int h = o.FirstHour; h <= o.LastHour; ++h)
            table->setItem(r, h - o.FirstHour, new QTableWidgetItem(Number(values[size_t(r)](h))));
}

void ClearChart(QChart* chart) {
    // Removes the previous series and axes so that a Refresh does not stack a new chart on the old
    // one.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
}

// An axis of whole numbers from 0 to a little above the highest value, with round steps.
QValueAxis* UpToAxis(const QString& title, double highest) {
    auto* axis = new QValueAxis;
    // Adds ten percent of headroom, rounded up: a highest of 9 gives 0 to 10 before the nice
    // numbers widen it, and a highest of 1 gives 0 to 2.
    axis->setRange(0, std::ceil(highest * 1.1));
    axis->setLabelFormat(u"%d"_s);
    axis->setTitleText(title);
    axis->applyNiceNumbers();
    return axis;
}

} // namespace

THistoryWindow::THistoryWindow(const QString& path, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(u"Přehled provozu"_s);
    setObjectName(u"HistoryWindow"_s);
    // An empty path falls back to the default database; Refresh tries again when this open fails.
    Db.Open(path.isEmpty() ? THistoryDb::DefaultPath() : path, false);

    Period = new QComboBox(this);
    Period->setObjectName(u"Period"_s);
    Period->addItems({u"Den"_s, u"Týden"_s, u"Měsíc"_s});
    Date = new QDateEdit(QDate::currentDate(), this);
    Date->setObjectName(u"Date"_s);
    Date->setCalendarPopup(true);
    Date->setDisplayFormat(u"d. M. yyyy"_s);
    Queue = new QComboBox(this);
    Queue->setObjectName(u"Queue"_s);
    // The first item carries the empty key, which selects all queues.
    Queue->addItem(u"Všechny fronty"_s, QString());
    // The queue list is read once, when the window is made.
    for (const QString& key : Db.QueueKeys())
        Queue->addItem(u"Fronta "_s + key, key);
    CsvButton = new QPushButton(u"Export CSV…"_s, this);
    CsvButton->setObjectName(u"CsvButton"_s);
    PdfButton = new QPushButton(u"Uložit PDF…"_s, this);
    PdfButton->setObjectName(u"PdfButton"_s);
    PrintButton = new QPushButton(u"Tisk…"_s, this);
    PrintButton->setObjectName(u"PrintButton"_s);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(u"Období"_s, this));
    controls->addWidget(Period);
    controls->addWidget(Date);
    controls->addWidget(new QLabel(u"Fronta"_s, this));
    controls->addWidget(Queue);
    controls->addStretch(1);
    controls->addWidget(CsvButton);
    controls->addWidget(PdfButton);
    controls->addWidget(PrintButton);

    ArrivalsView = NewChartView(this, u"ArrivalsView"_s);
    WaitView = NewChartView(this, u"WaitView"_s);
    ArrivalsTable = NewTable(this, u"ArrivalsTable"_s);
    WaitTable = NewTable(this, u"WaitTable"_s);
    Summary = NewTable(this, u"Summary"_s);
    Summary->setMaximumHeight(64);

    auto* grid = new QGridLayout(this);
    grid->addLayout(controls, 0, 0, 1, 2);
    grid->addWidget(ArrivalsView, 1, 0);
    grid->addWidget(WaitView, 1, 1);
    grid->addWidget(ArrivalsTable, 2, 0);
    grid->addWidget(WaitTable, 2, 1);
    grid->addWidget(Summary, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);

    // Any change of period, date or queue reads the database again.
    connect(Period, &QComboBox::currentIndexChanged, this, &THistoryWindow::Refresh);
    connect(Date, &QDateEdit::dateChanged, this, &THistoryWindow::Refresh);
    connect(Queue, &QComboBox::currentIndexChanged, this, &THistoryWindow::Refresh);
    connect(CsvButton, &QPushButton::clicked, this, [this] {
        const QString name =
            QFileDialog::getSaveFileName(this, u"Export CSV"_s, {}, u"CSV (*.csv)"_s);
        if (!name.isEmpty())
            ExportCsv(name);
    });
    connect(PdfButton, &QPushButton::clicked, this, [this] {
        const QString name =
            QFileDialog::getSaveFileName(this, u"Uložit PDF"_s, {}, u"PDF (*.pdf)"_s);
        if (!name.isEmpty())
            SavePdf(name);
    });
    connect(PrintButton, &QPushButton::clicked, this, [this] {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            Render(printer);
    });
    resize(1280, 700);
    // Opens on today's date with the first period, a single day.
    Refresh();
}

THistoryWindow::~THistoryWindow() = default;

void THistoryWindow::ShowRange(QDate date, int period, const QString& queue) {
    // The blockers keep the three setters from each starting a Refresh, so the Refresh at the end
    // redraws once.
    const QSignalBlocker a(Period), b(Date), c(Queue);
    Period->setCurrentIndex(std::clamp(period, 0, 2));
    Date->setDate(date);
    const int index = Queue->findData(queue);
    // A key not yet listed is appended. The empty key selects the first item, and a lookup that
    // still fails falls back to it.
    if (index < 0 && !queue.isEmpty())
        Queue->addItem(u"Fronta "_s + queue, queue);
    Queue->setCurrentIndex(std::max(0, Queue->findData(queue)));
    Refresh();
}

QString THistoryWindow::Title() const {
    const auto [from, to] = THistoryOverview::Range(Date->date(), Period->currentIndex());
    QString range = from.toString(u"d. M. yyyy"_s);
    // A one-day range shows a single date; longer ranges show the first and last day.
    if (to != from)
        range += u" – "_s + to.toString(u"d. M. yyyy"_s);
    return u"Přehled provozu, "_s + range + u", "_s + Queue->currentText();
}

void THistoryWindow::Refresh() {
    // If no database is open, the default path is tried before reading.
    if (!Db.IsOpen())
        Db.Open(THistoryDb::DefaultPath(), false);
    const auto [from, to] = THistoryOverview::Range(Date->date(), Period->currentIndex());
    const QString queue = Queue->currentData().toString();
    ShownRows = Db.Rows(from, to, queue);
    std::vector<THistoryRow> earlier;
    // The same range shifted back 7, 14, 21 and 28 days; all those rows go into one list, which Of
    // averages per hour.
    for (int week = 1; week <= THistoryOverview::ComparedWeeks; ++week) {
        std::vector<THistoryRow> rows =
            Db.Rows(from.addDays(-7 * week), to.addDays(-7 * week), queue);
        std::move(rows.begin(), rows.end(), std::back_inserter(earlier));
    }
    Shown = THistoryOverview::Of(ShownRows, earlier);
    FillCharts();
    FillTables();
}

void THistoryWindow::FillCharts() {
    const THistoryOverview& o = Shown;
    QStringList hours;
    for (int h = o.FirstHour; h <= o.LastHour; ++h)
        hours << QString::number(h);

    QChart* arrivals = ArrivalsView->chart();
    ClearChart(arrivals);
    arrivals->setTitle(u"Příchody za hodinu"_s);
    auto* bars = new QBarSeries;
    auto* now = new QBarSet(u"Příchody"_s);
    auto* before = new QBarSet(u"Průměr stejného období 4 předchozích týdnů"_s);
    // Starting at 1 keeps a usable axis when the range has no arrivals.
    double top = 1;
    // Bars are appended in hour order so each bar lines up with its category on the hour axis.
    for (int h = o.FirstHour; h <= o.LastHour; ++h) {
        *now << o.Arrivals[size_t(h)];
        *before << o.Compared[size_t(h)];
        top = std::max({top, double(o.Arrivals[size_t(h)]), o.Compared[size_t(h)]});
    }
    bars->append(now);
    bars->append(before);
    arrivals->addSeries(bars);
    auto* hourAxis = new QBarCategoryAxis;
    hourAxis->append(hours);
    hourAxis->setTitleText(u"Hodina"_s);
    QValueAxis* countAxis = UpToAxis(u"Pacientů"_s, top);
    arrivals->addAxis(hourAxis, Qt::AlignBottom);
    arrivals->addAxis(countAxis, Qt::AlignLeft);
    bars->attachAxis(hourAxis);
    bars->attachAxis(countAxis);
    arrivals->legend()->setAlignment(Qt::AlignBottom);

    QChart* wait = WaitView->chart();
    ClearChart(wait);
    wait->setTitle(u"Čekání podle hodiny příchodu"_s);
    auto* median = new QLineSeries;
    median->setName(u"Medián"_s);
    auto* p90 = new QLineSeries;
    p90->setName(u"90. percentil"_s);
    // At least 10 minutes of axis; the -1 of an hour without waits never raises it.
    double longest = 10;
    for (int h = o.FirstHour; h <= o.LastHour; ++h) {
        // Hours without a wait get no point, so the line joins the hours on either side.
        if (o.MedianWait[size_t(h)] >= 0)
            median->append(h, o.MedianWait[size_t(h)]);
        if (o.P90Wait[size_t(h)] >= 0)
            p90->append(h, o.P90Wait[size_t(h)]);
        longest = std::max(longest, double(o.P90Wait[size_t(h)]));
    }
    wait->addSeries(median);
    wait->addSeries(p90);
    auto* x = new QValueAxis;
    x->setRange(o.FirstHour, o.LastHour);
    // At most 13 ticks: 7 to 17 gives 11, one per hour, while 0 to 23 gets 13.
    x->setTickCount(std::min(o.LastHour - o.FirstHour + 1, 13));
    x->setLabelFormat(u"%d"_s);
    x->setTitleText(u"Hodina příchodu"_s);
    QValueAxis* y = UpToAxis(u"Čekání (min)"_s, longest);
    wait->addAxis(x, Qt::AlignBottom);
    wait->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : {median, p90}) {
        s->setPointsVisible(true);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    wait->legend()->setAlignment(Qt::AlignBottom);
}

void THistoryWindow::FillTables() {
    const THistoryOverview& o = Shown;
    FillHours(ArrivalsTable, o, {u"Příchody"_s, u"Průměr 4 týdnů"_s},
              {[&](int h) { return double(o.Arrivals[size_t(h)]); },
               [&](int h) { return std::round(o.Compared[size_t(h)] * 10) / 10; }});
    FillHours(WaitTable, o, {u"Medián (min)"_s, u"90. percentil (min)"_s},
              {[&](int h) { return double(o.MedianWait[size_t(h)]); },
               [&](int h) { return double(o.P90Wait[size_t(h)]); }});
    QStringList busiest;
    for (int h : o.BusiestHours)
        busiest << u"%1–%2 h"_s.arg(h).arg(h + 1);
    const QStringList headers{u"Celkem"_s, u"Vyřízeno"_s, u"Nepřišlo"_s, u"Odstraněno"_s,
                              u"Nejrušnější hodiny"_s};
    const QStringList values{QString::number(o.Total), QString::number(o.Served),
                             QString::number(o.NotCome), QString::number(o.Removed),
                             busiest.join(u", "_s)};
    Summary->clear();
    Summary->setRowCount(1);
    Summary->setColumnCount(int(headers.size()));
    Summary->setHorizontalHeaderLabels(headers);
    // A single row of totals needs no row header.
    Summary->verticalHeader()->hide();
    for (int c = 0; c < headers.size(); ++c)
        Summary->setItem(0, c, new QTableWidgetItem(values.at(c)));
}

bool THistoryWindow::ExportCsv(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The rows of the last Refresh; the database is not read again.
    const QByteArray bytes = HistoryCsv(ShownRows);
    // True only when every byte was written and the buffer flushed.
    return file.write(bytes) == bytes.size() && file.flush();
}

bool THistoryWindow::SavePdf(const QString& fileName) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    Render(printer);
    // Render reports nothing, so success is judged by a nonempty file at the name afterwards.
    return QFile::exists(fileName) && QFileInfo(fileName).size() > 0;
}

void THistoryWindow::Render(QPrinter& printer) {
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p;
    if (!p.begin(&printer))
        return;
    const QRect page = p.viewport();
    // The page margin and the gap between the charts are each a fortieth of the page width.
    const int margin = page.width() / 40;
    QRect area = page.adjusted(margin, margin, -margin, -margin);
    QFont title = p.font();
    title.setPointSizeF(14);
    title.setBold(true);
    p.setFont(title);
    const int line = p.fontMetrics().height();
    // The title's baseline sits one line below the top of the area; the charts start two lines
    // down.
    p.drawText(area.topLeft() + QPoint(0, line), Title());
    int y = area.top() + line * 2;

    // The two charts side by side, as the window draws them.
    const int chartWidth = (area.width() - margin) / 2;
    // The charts take eleven twentieths, 55 %, of the printable height.
    const int chartHeight = area.height() * 11 / 20;
    for (int i = 0; i < 2; ++i) {
        QChartView* view = i == 0 ? ArrivalsView : WaitView;
        const QRect target(area.left() + i * (chartWidth + margin), y, chartWidth, chartHeight);
        view->render(&p, target);
    }
    y += chartHeight + line;

    // The numbers below: one line per table row.
    QFont body = p.font();
    body.setPointSizeF(8);
    body.setBold(false);
    p.setFont(body);
    const int step = p.fontMetrics().height() * 5 / 4;
    auto writeTable = [&](QTableWidget* table, int left, int width) {
        // at moves down one step per line, and the bottom is returned so the summary goes below
        // the taller of the two tables.
        int at = y;
        QStringList head{QString()};
        for (int c = 0; c < table->columnCount(); ++c)
            head << table->horizontalHeaderItem(c)->text();
        QList<QStringList> lines{head};
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells{table->verticalHeaderItem(r) ? table->verticalHeaderItem(r)->text()
                                                           : QString()};
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            lines << cells;
        }
        // A fifth of the width goes to the row names and the rest is split among the hours: a
        // width of 1000 with 11 hours gives 200 and 72. The max with 1 keeps a table without
        // columns from dividing by zero.
        const int label = width / 5;
        const int cell = (width - label) / std::max<int>(1, int(head.size()) - 1);
        for (const QStringList& cells : lines) {
            at += step;
            for (int c = 0; c < cells.size(); ++c)
                p.drawText(QRect(c == 0 ? left : left + label + (c - 1) * cell, at - step,
                                 c == 0 ? label : cell, step),
                           c == 0 ? Qt::AlignLeft : Qt::AlignRight, cells.at(c));
        }
        return at;
    };
    const int below =
        std::max(writeTable(ArrivalsTable, area.left(), chartWidth),
                 writeTable(WaitTable, area.left() + chartWidth + margin, chartWidth));
    y = below + step;
    QStringList summary;
    for (int c = 0; c < Summary->columnCount(); ++c)
        summary << Summary->horizontalHeaderItem(c)->text() + u": "_s + Summary->item(0, c)->text();
    p.drawText(QRect(area.left(), y, area.width(), step * 2), Qt::AlignLeft,
               summary.join(u"    "_s));
    p.end();
}
