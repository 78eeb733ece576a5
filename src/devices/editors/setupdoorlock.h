#pragma once

#include "engine/editors/setupframe.h"
#include "engine/editors/setuplist.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class TNumberField;

// The page of a door lock: the print box's output and input it is wired to, the queues whose
// calls open it, its door contact and what opening the door does.
class TSetupDoorLock : public TSetupName {
    Q_OBJECT
public:
    explicit TSetupDoorLock(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    bool CheckValues() override;

    TNumberField* HWNumber; // the output and input number: 0 or 1
    // All queues by caption, the item data holding the queue's mask.
    QListWidget* Queues;
    QCheckBox* InviteOpen;
    // "Dveřní kontakt": ids 0 "Není instalován", 1 "Je rozpínací", 2 "Je spínací".
    QButtonGroup* Sensor;
    QGroupBox* Reactions;
    QCheckBox* ChangeState;
    // The lock's state as it is now: "nenastaven" in red while it serves no queue.
    QLabel* State;

    void SensorClick();
    // The name of a kind of door contact (0 to 2), empty for another number.
    static QString SensorText(int kind);

private:
    void FillQueues();
    void ShowState();
};

// The page of "Dveřní zámky": what the door locks are, how one comes when its door contact
// first reports, and each with its output, its queues, its contact and its state.
class TSetupDoorLocks : public TSetupList {
    Q_OBJECT
public:
    explicit TSetupDoorLocks(QWidget* parent = nullptr);

protected:
    QStringList Facts(const TSetupNode* child) const override;
};
