#pragma once

#include "store/registry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class TNumberField;

// One changing room of a queue ("Kabinka A" or "Kabinka B"): whether it is in use, its door
// contact and its hardware number. Stored in the subkey named after the frame ("ChangingRoomA",
// "ChangingRoomB") of the key the queue page hands it.
class TFrameChangingRoom : public QWidget {
    Q_OBJECT
public:
    TFrameChangingRoom(const QString& name, const QString& caption, QWidget* parent = nullptr);

    QCheckBox* RoomEnabled;
    QLabel* LDoorSensor;
    QComboBox* DoorSensor;
    QLabel* LHWNumber;
    TNumberField* HWNumber;

    // The contact controls follow the check box, then DoorSensorChange.
    void RoomEnabledClick();
    // The hardware number is needed only for a room in use with a contact.
    void DoorSensorChange();
    // The hardware number is checked only while it is needed.
    bool CheckValues();
    void SaveRoom(TRegistry& key);
    void LoadRoom(TRegistry& key);
};
