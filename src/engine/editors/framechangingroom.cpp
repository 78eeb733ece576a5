/*
 * Builds one changing-room row of a queue page and moves its values to and from the registry. The
 * constructor lays out the check box, the door-contact choice and the hardware number, wires the
 * check box and the combo box to RoomEnabledClick and DoorSensorChange, and runs RoomEnabledClick
 * once so the enabled states match the defaults. SaveRoom and LoadRoom open a subkey named by
 * objectName() under the key they are given, on the same store. LoadRoom ends with
 * RoomEnabledClick so the enabled states follow the loaded values.
 */
#include "engine/editors/framechangingroom.h"

#include "engine/editors/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Joins the parent key's current path and the name with a backslash: a key at P and the name
// "ChangingRoomA" give P\ChangingRoomA.
QString SubkeyPath(const TRegistry& key, const QString& name) {
    return key.CurrentPath() + u'\\' + name;
}

} // namespace

TFrameChangingRoom::TFrameChangingRoom(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RoomEnabled = new QCheckBox(caption, this);
    RoomEnabled->setObjectName(u"RoomEnabled"_s);
    LDoorSensor = new QLabel(u"Dveřní kontakt:"_s, this);
    DoorSensor = new QComboBox(this);
    DoorSensor->setObjectName(u"DoorSensor"_s);
    DoorSensor->addItems({u"Není instalován"_s, u"Je rozpínací"_s, u"Je spínací"_s});
    LHWNumber = new QLabel(u"HW č.:"_s, this);
    HWNumber = new TNumberField(0, 255, u"0"_s, this);
    HWNumber->setObjectName(u"HWNumber"_s);
    // The row stays level with the edit when its message shows below it.
    layout->addWidget(RoomEnabled, 0, 0, Qt::AlignTop);
    layout->addWidget(LDoorSensor, 0, 1, Qt::AlignTop);
    layout->addWidget(DoorSensor, 0, 2, Qt::AlignTop);
    layout->addWidget(HWNumber->Level(LHWNumber), 0, 3, Qt::AlignTop);
    layout->addWidget(HWNumber, 0, 4, Qt::AlignTop);
    layout->setColumnStretch(5, 1);
    connect(RoomEnabled, &QCheckBox::clicked, this, &TFrameChangingRoom::RoomEnabledClick);
    connect(DoorSensor, &QComboBox::currentIndexChanged, this,
            &TFrameChangingRoom::DoorSensorChange);
    // With the check box unchecked at start, this disables the contact controls and the hardware
    // number.
    RoomEnabledClick();
}

void TFrameChangingRoom::RoomEnabledClick() {
    const bool used = RoomEnabled->isChecked();
    LDoorSensor->setEnabled(used);
    DoorSensor->setEnabled(used);
    DoorSensorChange();
}

void TFrameChangingRoom::DoorSensorChange() {
    // Index 0 is "Není instalován", so only a contact that is installed (index 1 or 2) on a room
    // in use needs the number.
    const bool needed = RoomEnabled->isChecked() && DoorSensor->currentIndex() > 0;
    LHWNumber->setEnabled(needed);
    HWNumber->setEnabled(needed);
}

bool TFrameChangingRoom::CheckValues() {
    // A disabled number is not checked at all, so a room that is off or has no contact never
    // blocks saving.
    return !HWNumber->isEnabled() || HWNumber->Check();
}

void TFrameChangingRoom::SaveRoom(TRegistry& key) {
    // A separate TRegistry on the same store opens the subkey, so the caller's key is not reopened
    // here.
    TRegistry room(key.Store());
    if (!room.OpenKey(SubkeyPath(key, objectName()), true))
        return;
    room.WriteBool(u"RoomEnabled"_s, RoomEnabled->isChecked());
    // currentIndex() is -1 when the combo box has no current item; std::max stores 0 in that case.
    room.WriteInteger(u"DoorSensor"_s, std::max(0, DoorSensor->currentIndex()));
    // A number that is not needed and not valid keeps the stored one.
    if (const std::optional<int> number = HWNumber->Value())
        room.WriteInteger(u"HWNumber"_s, *number);
}

void TFrameChangingRoom::LoadRoom(TRegistry& key) {
    TRegistry room(key.Store());
    if (room.OpenKey(SubkeyPath(key, objectName()), false)) {
        // A missing value keeps the check box as it is.
        RoomEnabled->setChecked(room.ReadBool(u"RoomEnabled"_s, RoomEnabled->isChecked()));
        const int sensor = room.ReadInteger(u"DoorSensor"_s, 0);
        // A stored index outside the three items, e.g. 5 or -1, falls back to 0, "Není
        // instalován".
        DoorSensor->setCurrentIndex(sensor >= 0 && sensor < DoorSensor->count() ? sensor : 0);
        if (room.ValueExists(u"HWNumber"_s))
            HWNumber->SetValue(room.ReadInteger(u"HWNumber"_s));
    }
    // Runs even when the subkey is missing, so the enabled states always follow what is shown.
    RoomEnabledClick();
}
