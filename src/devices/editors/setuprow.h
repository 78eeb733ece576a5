#pragma once

#include "engine/editors/setupframe.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;
class QTreeWidget;
class TNumberField;
class TRowNode;

// The page of a display row: which row of the display it is, what it shows (the number being
// called, a waiting number to get ready, nothing, the link test), for which queues and changing
// rooms, how a new number blinks, how often the waiting numbers of several queues take turns,
// and a copy of the row as it shows now.
class TSetupRow : public TSetupName {
    Q_OBJECT
public:
    // What the Queues lines carry: the queue's mask, and the changing room (0 none, 1 A, 2 B).
    enum { MaskRole = Qt::UserRole, RoomRole };

    explicit TSetupRow(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    bool CheckValues() override;

    TNumberField* Row; // 0 to 4
    // "Zobrazení": ids 0 "Vstoupí další" ... 5 "Test".
    QButtonGroup* Show;
    QCheckBox* Blink;
    QLabel* Label3;
    QTreeWidget* Queues;
    QWidget* PanelBlink;
    QSlider* Frequency;
    QLabel* FrequencyCaption;
    QSlider* Duration;
    QLabel* DurationCaption;
    QWidget* PanelChanging;
    QSlider* Changing;
    QLabel* ChangingCaption;
    QCheckBox* Stop;
    QCheckBox* Start;
    QLabel* Simulace;

    // The name of a mode of "Zobrazení" (0 to 5), empty for another number.
    static QString ShowText(int mode);

    // Shows the settings that matter for the chosen mode.
    void ChangeAll();
    int CountCheckedQueues() const;

private:
    TRowNode* RowNode() const;
    void FillQueues();
    // The sum of the masks of the ticked lines of a changing room (0 none).
    int CheckedMasks(int room) const;
};
