/*
 * Builds the statistics page of a queue: a precision slider, a read-only table of eight rows (the
 * total and Monday to Sunday) filled from the node's statistics block, and a group with the
 * minimum and maximum serving time. ShowSums refills the table when the precision changes, after
 * loading and saving, and whenever the node calls the Changed callback that LoadValues installs.
 * CheckValues limits the minimum field to the maximum before checking both, and SaveValues writes
 * nothing while either field refuses its text. Editing either time field shows the new-range panel
 * until a save succeeds.
 */
#include "engine/editors/setupstatistics.h"

#include "engine/datetime.h"
#include "engine/editors/uihelpers.h"
#include "engine/statisticsnode.h"
#include "engine/userprompt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupStatistics::TSetupStatistics(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* precision = new QHBoxLayout;
    tbPresnost = new QSlider(Qt::Horizontal, this);
    tbPresnost->setObjectName(u"tbPresnost"_s);
    // Precision levels 1-11, which TStatisticsNode::PrecisionPercent turns into the percentage
    // shown in LPresnost.
    tbPresnost->setRange(1, 11);
    tbPresnost->setPageStep(1);
    tbPresnost->setTickPosition(QSlider::TicksBelow);
    tbPresnost->setMinimumWidth(160);
    LPresnost = new QLabel(this);
    LPresnost->setObjectName(u"LPresnost"_s);
    // Wide enough for "100%", so the slider does not shift as the percentage changes.
    LPresnost->setMinimumWidth(LPresnost->fontMetrics().horizontalAdvance(u"100%"_s) + 8);
    precision->addWidget(new QLabel(u"Přesnost:"_s, this));
    precision->addWidget(tbPresnost);
    precision->addWidget(LPresnost);
    precision->addStretch(1);
    ClearButton = new QPushButton(u"Vyčisti statistiky"_s, this);
    ClearButton->setObjectName(u"ClearButton"_s);
    precision->addWidget(ClearButton);
    layout->addLayout(precision);

    // Column 0 holds the row names; columns 1-5 hold the waiting count, the number served, the
    // duration, the day and the count.
    Sums = new QTableWidget(8, 6, this);
    Sums->setObjectName(u"Sums"_s);
    Sums->setHorizontalHeaderLabels(
        {QString(), u"Čekává"_s, u"Odbaveno"_s, u"Jeden trvá"_s, u"Den"_s, u"Počet"_s});
    Sums->verticalHeader()->hide();
    Sums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Sums->setSelectionMode(QAbstractItemView::NoSelection);
    Sums->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Sums->horizontalHeader()->setStretchLastSection(true);
    Sums->verticalHeader()->setDefaultSectionSize(Sums->fontMetrics().height() + 6);
    const QStringList rows{u"Denně"_s, u"Po"_s, u"Út"_s, u"St"_s,
                           u"Čt"_s,    u"Pá"_s, u"So"_s, u"Ne"_s};
    // Every cell gets an item now, so ShowSums can call item(r, c) without checking for null.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 6; ++c)
            Sums->setItem(r, c, new QTableWidgetItem(c == 0 ? rows.at(r) : QString()));
    // Tall enough for the header and all eight rows, so the table never scrolls vertically.
    Sums->setFixedHeight(Sums->horizontalHeader()->sizeHint().height() + 8 * Sums->rowHeight(0) +
                         2 * Sums->frameWidth());
    layout->addWidget(Sums);

    auto* serve = new QGroupBox(u"Termín na lístku, kdy přijdou na řadu:"_s, this);
    auto* grid = new QGridLayout(serve);
    EMinServeTime = new TNumberField(0, 999, u"10"_s, serve);
    EMinServeTime->setObjectName(u"EMinServeTime"_s);
    EMaxServeTime = new TNumberField(0, 999, u"15"_s, serve);
    EMaxServeTime->setObjectName(u"EMaxServeTime"_s);
    // The labels are levelled with the edit and aligned to the top, because each field may show a
    // message below its edit.
    grid->addWidget(EMinServeTime->Level(new QLabel(u"Odbavení trvá:"_s, serve)), 0, 0,
                    Qt::AlignTop);
    grid->addWidget(EMinServeTime, 0, 1, Qt::AlignTop);
    grid->addWidget(EMinServeTime->Level(new QLabel(u"-"_s, serve)), 0, 2, Qt::AlignTop);
    grid->addWidget(EMaxServeTime, 0, 3, Qt::AlignTop);
    grid->addWidget(EMinServeTime->Level(new QLabel(u"minut"_s, serve)), 0, 4, Qt::AlignTop);
    grid->addWidget(new QLabel(u"Odhad mívá rozpětí:"_s, serve), 1, 0);
    RangeMin = new QLabel(serve);
    RangeMin->setObjectName(u"RangeMin"_s);
    RangeMax = new QLabel(serve);
    RangeMax->setObjectName(u"RangeMax"_s);
    auto* rangeDash = new QLabel(u"-"_s, serve);
    auto* rangeUnit = new QLabel(u"minut"_s, serve);
    // Hidden along with the range labels, which stay empty.
    rangeDash->hide();
    rangeUnit->hide();
    grid->addWidget(RangeMin, 1, 1);
    grid->addWidget(rangeDash, 1, 2);
    grid->addWidget(RangeMax, 1, 3);
    grid->addWidget(rangeUnit, 1, 4);
    PanelNewRange = new QWidget(serve);
    PanelNewRange->setObjectName(u"PanelNewRange"_s);
    auto* newRange = new QHBoxLayout(PanelNewRange);
    newRange->setContentsMargins(0, 0, 0, 0);
    newRange->addWidget(new QLabel(u"Nové rozpětí odhadu bude:"_s, PanelNewRange));
    newRange->addStretch(1);
    PanelNewRange->hide();
    grid->addWidget(PanelNewRange, 2, 0, 1, 5);
    Recommend = new QPushButton(u"Doporuč odbavení"_s, serve);
    Recommend->setObjectName(u"Recommend"_s);
    grid->addWidget(Recommend, 0, 6);
    grid->setColumnStretch(5, 1);
    layout->addWidget(serve);
    layout->addStretch(1);

    connect(tbPresnost, &QSlider::valueChanged, this, &TSetupStatistics::ShowSums);
    connect(ClearButton, &QPushButton::clicked, this, &TSetupStatistics::ClearClick);
    for (TNumberField* f : {EMinServeTime, EMaxServeTime})
        connect(f, &TNumberField::Edited, PanelNewRange, &QWidget::show);
    // Fills the table through the valueChanged connection, provided the default differs from the
    // slider's starting value 1.
    tbPresnost->setValue(TStatisticsNode::DefaultPrecision);
}

TStatisticsNode* TSetupStatistics::Statistics() const {
    // Null when there is no node or the node is not a statistics node.
    return dynamic_cast<TStatisticsNode*>(Node);
}

void TSetupStatistics::ShowSums() {
    const int precision = tbPresnost->value();
    LPresnost->setText(QString::number(TStatisticsNode::PrecisionPercent(precision)) + u'%');
    TStatisticsNode* node = Statistics();
    // Without a node, an empty block is shown, so the ranges are those of default entries.
    const TStatisticsBlock block = node ? node->Block : TStatisticsBlock{};
    // The row whose index equals this value is marked as today.
    const int today = TStatisticsNode::WeekDay();
    for (int r = 0; r < 8; ++r) {
        const TStatisticsEntry& e = block.Entries[size_t(r)];
        Sums->item(r, 1)->setText(TStatisticsNode::RangeText(e.Waiting, precision));
        Sums->item(r, 2)->setText(TStatisticsNode::RangeText(e.DailyDone, precision));
        Sums->item(r, 3)->setText(TStatisticsNode::RangeText(e.Duration, precision));
        QString day, count;
        // Row 0 is the total and always shows a count. A day row shows its date and count only
        // when DayDate is set; otherwise both stay blank.
        if (r == 0) {
            day = u"Celkem"_s;
            count = QString::number(e.DayCount);
        } else if (e.DayDate > 0) {
            day = DateTimeNumber::ToDate(e.DayDate).toString(u"d.M.yyyy"_s);
            count = QString::number(e.DayCount);
        }
        Sums->item(r, 4)->setText(day);
        Sums->item(r, 5)->setText(count);
        // The total row is green, today's row is red and the other rows are white.
        const QColor colour = r == 0       ? QColor(200, 255, 200)
                              : r == today ? QColor(255, 160, 160)
                                           : QColor(Qt::white);
        for (int c = 0; c < 6; ++c)
            Sums->item(r, c)->setBackground(colour);
    }
}

void TSetupStatistics::ClearClick() {
    TStatisticsNode* node = Statistics();
    if (node && Prompt().Confirm(u"Chcete smazat statistiky fronty?"_s))
        node->Clear();
}

bool TSetupStatistics::CheckValues() {
    // If the maximum is refused, the minimum's bound becomes 999. For example, a maximum of 15
    // refuses a minimum of 20 with "Číslo od 0 do 15".
    const std::optional<int> max = EMaxServeTime->Value();
    EMinServeTime->SetRange(0, max.value_or(999));
    // Both fields are checked, so each refused one shows its message.
    return CheckNumberFields({EMinServeTime, EMaxServeTime});
}

void TSetupStatistics::LoadValues(TRegistry& key) {
    // A missing value leaves the field's text as it is (initially "10" and "15").
    if (key.ValueExists(u"Min Serve Time"_s))
        EMinServeTime->SetValue(key.ReadInteger(u"Min Serve Time"_s));
    if (key.ValueExists(u"Max Serve Time"_s))
        EMaxServeTime->SetValue(key.ReadInteger(u"Max Serve Time"_s));
    if (TStatisticsNode* node = Statistics())
        node->Changed = [page = QPointer<TSetupStatistics>(this)] {
            if (page)
                page->ShowSums();
        };
    ShowSums();
}

void TSetupStatistics::SaveValues(TRegistry& key) {
    // After this succeeds, both Value() calls below hold numbers, so dereferencing them is valid.
    if (!CheckValues())
        return;
    if (WriteInBatch(key, [&] {
            key.WriteInteger(u"Min Serve Time"_s, *EMinServeTime->Value());
            key.WriteInteger(u"Max Serve Time"_s, *EMaxServeTime->Value());
        }))
        PanelNewRange->hide();
    ShowSums();
}
