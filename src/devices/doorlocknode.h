#pragma once

#include "engine/setupnode.h"

#include <array>

class TPrintBoxNode;

// "Dveřní zámek": an electric door lock on one of the print box's two outputs with the door
// sensor on the input of the same number. Calls of its queues hold it open; it closes when the
// last hold is released.
class TDoorLockNode : public TSetupNode {
public:
    enum Events {
        CallEnded = 1,
        CallStarted = 2,
        Reconnected = 3,
        ProgramEnd = 4,
        OperatorOpen = 5
    };
    enum LockStates { Locked = 1, Unlocked = 2 };
    enum DoorStates { DoorClosed = 1, DoorOpen = 2 };
    enum Sensors { NoSensor = 0, NormallyClosed = 1, NormallyOpen = 2 };

    TDoorLockNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TDoorLockNode"); }
    void Load(TRegistry& key) override;
    void Tick() override;

    virtual void SetLockState(int state);
    virtual void SetDoorState(int state);
    void DoorEvent(int event, int mask);
    // True when the input is this lock's (whether or not a sensor is configured).
    bool HandleSensor(int input, int value);
    TPrintBoxNode* PrintBox() const;
    // What the setup user reads of the lock: "nenastaven" while it serves no queue (calls then
    // open nothing), else whether it is locked and, with a door contact, whether the door is open.
    QString StateText() const;

    int HWNumber = 0;
    int Queues = 0;
    int Sensor = NoSensor;
    bool ChangeState = false;
    bool InviteOpen = true;
    int LockState = Locked;
    int DoorState = DoorClosed;
    int OpenHolds = 0;
    bool AwaitingDoor = false;
    int AwaitStart = 0;
    int UnlockedImage = -1;
    int DoorOpenImage = -1;

private:
    void SendOutput(bool lock);
    void ShowLockImage();
    void BroadcastDoorStates();
};

// "Dveřní zámky": the two door locks of a print box and its sensor inputs that no lock claims.
class TDoorLocksNode : public TSetupNode {
public:
    TDoorLocksNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TDoorLocksNode"); }

    QList<TDoorLockNode*> Locks() const;
    // A report of a sensor input; true when it made a new door lock. A lock made so is named
    // like one added by hand and serves no queue yet; the user is told once where to set it up.
    bool SensorReport(int input, int value);
    // The highest lock and door states of the locks that serve a queue of the mask.
    void DoorStates(int mask, int& lockState, int& doorState) const;

    std::array<int, 2> SensorValues{-1, -1};

private:
    void TellNewLock(const TDoorLockNode& lock) const;
};
