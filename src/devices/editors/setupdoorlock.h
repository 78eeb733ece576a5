#pragma once

#include "engine/editors/setupframe.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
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

    void SensorClick();

private:
    void FillQueues();
};
