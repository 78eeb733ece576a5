#pragma once

#include "engine/editors/setupframe.h"
#include "engine/timetablenode.h"

class QButtonGroup;
class QLabel;
class QTableWidget;

// The page of a queue's working hours: a week of quarter hours from 5:00 to 21:00, one row per
// day. The user marks cells by dragging over them and gives the selected cells a type.
class TSetupTimeTable : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupTimeTable(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;

    // The grid's first column holds the day; slot s (1-64) of day d is cell (d, s).
    QTableWidget* Seznam;
    // The hours above the slots, scrolled with the grid.
    QTableWidget* Hlavicky;
    // "Typ pracovní doby": ids 0 "Žádná", 1 "Normální", 2 "Vyhrazená".
    QButtonGroup* TypPracovniDoby;
    QLabel* TimeSelected;

    TWeekPlan Plan() const;
    void ShowPlan(const TWeekPlan& plan);
    static QColor KindColour(int kind);
    static const QStringList& DayNames();

private:
    void TypeChosen(int kind);
    void SelectionChanged();
    void PaintCell(int day, int slot, quint8 kind);
    TWeekPlan Week;
};
