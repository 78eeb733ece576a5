/*
 * Builds the working-hours page: a one-row header of hours above a grid of day rows, each with a
 * day-name column followed by TWeekPlan::Slots quarter-hour cells. The page edits its own copy of
 * the plan in Week. ShowPlan replaces that copy and repaints every cell, and choosing a type with
 * a radio button writes the type into Week and paints each selected slot. The selection label
 * names the span from the first to the last selected quarter. The header scrolls together with the
 * grid because the grid's horizontal scroll bar drives the header's.
 */
#include "engine/editors/setuptimetable.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// "h:nn" of a time counted in quarter hours from 5:00 (slot 1 starts at 0).
QString QuarterText(int quarters) {
    // For example, quarters 5 gives 375 minutes, shown as "6:15", and quarters 64 gives 1260
    // minutes, shown as "21:00".
    const int minutes = 5 * 60 + quarters * 15;
    return u"%1:%2"_s.arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// Used for both tables, so the header's columns have exactly the widths of the grid's columns and
// stay aligned while scrolling.
void SetUpGrid(QTableWidget* grid, int rows) {
    grid->setRowCount(rows);
    grid->setColumnCount(1 + TWeekPlan::Slots);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setWordWrap(false);
    const int slotWidth = grid->fontMetrics().horizontalAdvance(u"00"_s);
    // Lowered so the narrow slot columns are not widened to the default minimum section size.
    grid->horizontalHeader()->setMinimumSectionSize(4);
    grid->setColumnWidth(0, grid->fontMetrics().horizontalAdvance(u"Čtvrtek"_s) + 12);
    for (int c = 1; c <= TWeekPlan::Slots; ++c)
        grid->setColumnWidth(c, slotWidth);
    const int rowHeight = grid->fontMetrics().height() + 6;
    grid->verticalHeader()->setMinimumSectionSize(4);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

} // namespace

const QStringList& TSetupTimeTable::DayNames() {
    static const QStringList names{u"Pondělí"_s, u"Úterý"_s,  u"Středa"_s, u"Čtvrtek"_s,
                                   u"Pátek"_s,   u"Sobota"_s, u"Neděle"_s};
    return names;
}

QColor TSetupTimeTable::KindColour(int kind) {
    switch (kind) {
    case TWeekPlan::Normal:
        return QColor(255, 200, 40); // orange-yellow
    case TWeekPlan::Reserved:
        return QColor(140, 160, 200); // grey-blue
    default:
        return QColor(Qt::white);
    }
}

TSetupTimeTable::TSetupTimeTable(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    Hlavicky = new QTableWidget(this);
    Hlavicky->setObjectName(u"Hlavicky"_s);
    SetUpGrid(Hlavicky, 1);
    Hlavicky->setItem(0, 0, new QTableWidgetItem(u"Den"_s));
    for (int hour = 5; hour <= 20; ++hour) {
        // Each hour spans four slot columns. For example, hour 7 starts at column 1 + 2 * 4 = 9.
        const int column = 1 + (hour - 5) * 4;
        Hlavicky->setSpan(0, column, 1, 4);
        // One-digit hours with a leading blank.
        Hlavicky->setItem(0, column, new QTableWidgetItem(u"%1h"_s.arg(hour, 2)));
    }
    Hlavicky->setSelectionMode(QAbstractItemView::NoSelection);
    Hlavicky->setFocusPolicy(Qt::NoFocus);
    Hlavicky->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Hlavicky->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly one row high and without scroll bars; only the grid scrolls it.
    Hlavicky->setFixedHeight(Hlavicky->rowHeight(0) + 2 * Hlavicky->frameWidth());

    Seznam = new QTableWidget(this);
    Seznam->setObjectName(u"Seznam"_s);
    SetUpGrid(Seznam, TWeekPlan::Days);
    // Contiguous selection keeps each selection one rectangle of days by slots.
    Seznam->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Seznam->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Seznam->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int d = 0; d < TWeekPlan::Days; ++d) {
        auto* day = new QTableWidgetItem(DayNames().at(d));
        // Day names are enabled but not selectable or editable; ranges that reach into column 0
        // are clipped where they are used.
        day->setFlags(Qt::ItemIsEnabled);
        Seznam->setItem(d, 0, day);
        for (int s = 1; s <= TWeekPlan::Slots; ++s) {
            auto* cell = new QTableWidgetItem;
            // Slot s covers quarters s - 1 to s. For example, slot 1 shows "5:00 - 5:15".
            cell->setToolTip(QuarterText(s - 1) + u" - "_s + QuarterText(s));
            Seznam->setItem(d, s, cell);
        }
    }
    // Seven rows, the frame and the scroll bar, so the grid never needs a vertical scroll bar.
    Seznam->setFixedHeight(TWeekPlan::Days * Seznam->rowHeight(0) + 2 * Seznam->frameWidth() +
                           Seznam->horizontalScrollBar()->sizeHint().height());
    connect(Seznam->horizontalScrollBar(), &QScrollBar::valueChanged,
            Hlavicky->horizontalScrollBar(), &QScrollBar::setValue);
    layout->addWidget(Hlavicky);
    layout->addWidget(Seznam);

    TimeSelected = new QLabel(u"Vybráno: "_s, this);
    TimeSelected->setObjectName(u"TimeSelected"_s);
    layout->addWidget(TimeSelected);

    auto* types = new QGroupBox(u"Typ pracovní doby"_s, this);
    auto* typesLayout = new QHBoxLayout(types);
    TypPracovniDoby = new QButtonGroup(this);
    const QString names[3] = {u"Žádná"_s, u"Normální"_s, u"Vyhrazená"_s};
    const QString objects[3] = {u"ttNothing"_s, u"ttNormal"_s, u"ttReserve"_s};
    for (int kind = 0; kind < 3; ++kind) {
        auto* radio = new QRadioButton(names[kind], types);
        radio->setObjectName(objects[kind]);
        // Each indicator is filled with its kind's cell colour, so the radio buttons also act as
        // the legend for the grid.
        const QColor c = KindColour(kind);
        radio->setStyleSheet(u"QRadioButton::indicator { border: 1px solid gray; border-radius: "
                             "6px; background: %1 } QRadioButton::indicator:checked { border: 3px "
                             "solid black }"_s.arg(c.name()));
        // The button's id is the kind, which idClicked passes to TypeChosen.
        TypPracovniDoby->addButton(radio, kind);
        typesLayout->addWidget(radio);
    }
    typesLayout->addStretch(1);
    layout->addWidget(types);
    layout->addStretch(1);

    connect(TypPracovniDoby, &QButtonGroup::idClicked, this, &TSetupTimeTable::TypeChosen);
    connect(Seznam, &QTableWidget::itemSelectionChanged, this, &TSetupTimeTable::SelectionChanged);
    // Paints the default plan until LoadValues replaces it.
    ShowPlan(Week);
}

void TSetupTimeTable::PaintCell(int day, int slot, quint8 kind) {
    // A cell outside the grid has no item and is skipped.
    if (QTableWidgetItem* cell = Seznam->item(day, slot))
        cell->setBackground(KindColour(kind));
}

void TSetupTimeTable::ShowPlan(const TWeekPlan& plan) {
    // The page works on its own copy, so changes reach the registry only through SaveValues.
    Week = plan;
    for (int d = 0; d < TWeekPlan::Days; ++d)
        for (int s = 1; s <= TWeekPlan::Slots; ++s)
            PaintCell(d, s, Week.At(d, s));
}

TWeekPlan TSetupTimeTable::Plan() const {
    return Week;
}

void TSetupTimeTable::TypeChosen(int kind) {
    for (const QTableWidgetSelectionRange& range : Seznam->selectedRanges())
        for (int d = range.topRow(); d <= range.bottomRow(); ++d)
            for (int s = std::max(range.leftColumn(), 1); s <= range.rightColumn(); ++s) {
                Week.Set(d, s, quint8(kind));
                PaintCell(d, s, quint8(kind));
            }
}

void TSetupTimeTable::SelectionChanged() {
    const QList<QTableWidgetSelectionRange> ranges = Seznam->selectedRanges();
    // The bounds start beyond every real cell, so any selected range narrows them.
    int firstDay = TWeekPlan::Days, lastDay = -1, firstSlot = TWeekPlan::Slots + 1, lastSlot = 0;
    for (const QTableWidgetSelectionRange& r : ranges) {
        // A range that lies only in the day-name column selects no time.
        if (r.rightColumn() < 1)
            continue;
        firstDay = std::min(firstDay, r.topRow());
        lastDay = std::max(lastDay, r.bottomRow());
        firstSlot = std::min(firstSlot, std::max(r.leftColumn(), 1));
        lastSlot = std::max(lastSlot, r.rightColumn());
    }
    // Nothing but day names is selected, or nothing at all.
    if (lastDay < 0) {
        TimeSelected->setText(u"Vybráno: "_s);
        return;
    }
    QString text =
        u"Vybráno: "_s + DayNames().at(firstDay) + u' ' + QuarterText(firstSlot - 1) + u" - "_s;
    if (lastDay != firstDay)
        text += DayNames().at(lastDay) + u' ';
    TimeSelected->setText(text + QuarterText(lastSlot));
    // A single cell shows its type.
    if (firstDay == lastDay && firstSlot == lastSlot)
        if (QAbstractButton* b = TypPracovniDoby->button(Week.At(firstDay, firstSlot)))
            b->setChecked(true);
}

void TSetupTimeTable::LoadValues(TRegistry& key) {
    ShowPlan(TTimeTableNode::LoadWeek(key));
}

void TSetupTimeTable::SaveValues(TRegistry& key) {
    // Stores the page's copy as edited, whether or not the user changed anything since loading.
    WriteInBatch(key, [&] { TTimeTableNode::StoreWeek(key, Week); });
}
