#pragma once

#include "engine/editors/setupframe.h"

class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class TNumberField;
class TStatisticsNode;

// The page of a queue's statistics: the ranges of the counts at the chosen precision, per day of
// the week and overall, and the serving time that tickets estimate from.
class TSetupStatistics : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupStatistics(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    bool CheckValues() override;

    QSlider* tbPresnost;
    QLabel* LPresnost;
    // Rows "Denně", "Po" ... "Ne" (entries 0-7 of the block).
    QTableWidget* Sums;
    QPushButton* ClearButton;
    TNumberField* EMinServeTime;
    TNumberField* EMaxServeTime;
    // "Nové rozpětí odhadu bude:", shown while the serving time is being edited.
    QWidget* PanelNewRange;
    QPushButton* Recommend;
    // "Odhad mívá rozpětí:" from RangeMin to RangeMax minutes: empty while no estimate exists
    // (the dash and the unit then stay hidden).
    QLabel* RangeMin;
    QLabel* RangeMax;

    // Fills the table from the node's block at the chosen precision.
    void ShowSums();
    // "Vyčisti statistiky", after the user confirms.
    void ClearClick();

private:
    TStatisticsNode* Statistics() const;
};
