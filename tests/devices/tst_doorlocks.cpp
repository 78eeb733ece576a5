// Door locks: holds of calls and operators, the 20 s wait, sensors with either contact, locks
// made by unclaimed inputs, the door states of the queues and a door opening that moves the
// called candidate on.
#include "devicefixture.h"

#include <QtTest>

class TestDoorLocks : public QObject {
    Q_OBJECT

private:
    static TDoorLockNode* AddLock(TDeviceFixture& f, int hw, int queues, int sensor,
                                  bool changeState = false, bool inviteOpen = true) {
        TDoorLocksNode* locks = f.Box->DoorLocks;
        return dynamic_cast<TDoorLockNode*>(
            locks->AddChildWithValues(locks->NextChildKey(), [&](TRegistry& reg) {
                reg.WriteInteger(u"HWNumber"_s, hw);
                reg.WriteInteger(u"Queues"_s, queues);
                reg.WriteInteger(u"Sensor"_s, sensor);
                reg.WriteBool(u"ChangeState"_s, changeState);
                reg.WriteBool(u"InviteOpen"_s, inviteOpen);
            }));
    }

private slots:
    // Two calls of one queue hold the door open until both have ended; the commands reach the
    // controller's output.
    void holdsOfCalls() {
        TDeviceFixture f;
        f.Start();
        TSimBus bus(f.LinkPath(u"bus"_s));
        f.ConnectTo(bus.link);
        QVERIFY(QTest::qWaitFor([&] { return f.Box->ConnectState == TLinkNode::Connected; }, 8000));
        TDoorLockNode* lock = AddLock(f, 1, 2, 0);
        QVERIFY(lock);
        f.Boxes->DoorEvent(TDoorLockNode::CallStarted, 2);
        f.Boxes->DoorEvent(TDoorLockNode::CallStarted, 2);
        f.Boxes->DoorEvent(TDoorLockNode::CallStarted, 4); // another queue's call
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        QCOMPARE(lock->OpenHolds, 2);
        QCOMPARE(f.Boxes->LockState(2), 2);
        QCOMPARE(f.Boxes->LockState(4), 0);
        f.Boxes->DoorEvent(TDoorLockNode::CallEnded, 2);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        f.Boxes->DoorEvent(TDoorLockNode::CallEnded, 2);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
        QVERIFY(QTest::qWaitFor([&] { return bus.Events(u"lock"_s).size() == 2; }, 5000));
        QCOMPARE(bus.Events(u"lock"_s)[0].value(u"state"_s).toString(), u"unlocked"_s);
        QCOMPARE(bus.Events(u"lock"_s)[0].value(u"output"_s).toInt(), 1);
        QCOMPARE(bus.Events(u"lock"_s)[1].value(u"state"_s).toString(), u"locked"_s);
        const QByteArray data =
            bus.log.Frames(u"rx"_s, 0, u"O"_s).first().value(u"data"_s).toString().toLatin1();
        QCOMPARE(data, QByteArray("01 ff 00"));
    }

    // With InviteOpen off calls do not open; an operator opening does, and closes after 20 s,
    // or 2 s after the door opened.
    void operatorOpening() {
        TDeviceFixture f;
        f.Start();
        TDoorLockNode* lock = AddLock(f, 0, 2, TDoorLockNode::NormallyOpen, false, false);
        f.Boxes->DoorEvent(TDoorLockNode::CallStarted, 2);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
        f.Boxes->DoorEvent(TDoorLockNode::OperatorOpen, 2);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        QVERIFY(lock->AwaitingDoor);
        QCOMPARE(f.Outputs.Count(u"alert 001 %1"_s.arg(IEngineAudio::AlertDoorLockOpen)), 1);
        f.Tick(199);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        f.Tick(1);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
        // Opened again, the door opens: locked 2 s later.
        f.Boxes->DoorEvent(TDoorLockNode::OperatorOpen, 2);
        f.Tick(50);
        QVERIFY(!lock->HandleSensor(1, 1));
        QVERIFY(lock->HandleSensor(0, 0)); // normally open: 0 is an open door
        QCOMPARE(lock->DoorState, int(TDoorLockNode::DoorOpen));
        f.Tick(19);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        f.Tick(1);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
    }

    // An operator opening of a lock already held open by a call changes nothing.
    void operatorOpeningWhileHeld() {
        TDeviceFixture f;
        f.Start();
        TDoorLockNode* lock = AddLock(f, 0, 2, 0);
        f.Boxes->DoorEvent(TDoorLockNode::CallStarted, 2);
        f.Boxes->DoorEvent(TDoorLockNode::OperatorOpen, 2);
        QVERIFY(!lock->AwaitingDoor);
        QCOMPARE(lock->OpenHolds, 1);
        QCOMPARE(f.Outputs.Count(u"alert 001 %1"_s.arg(IEngineAudio::AlertDoorLockOpen)), 0);
        // Program end locks whatever holds it.
        f.Boxes->ShutdownDevices(false);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
        QCOMPARE(lock->OpenHolds, 0);
    }

    void sensors_data() {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("door");
        QTest::newRow("normally closed, 1") << 1 << 1 << 2;
        QTest::newRow("normally closed, 0") << 1 << 0 << 1;
        QTest::newRow("normally open, 0") << 2 << 0 << 2;
        QTest::newRow("normally open, 1") << 2 << 1 << 1;
        QTest::newRow("none, 1") << 0 << 1 << 1;
    }
    void sensors() {
        QFETCH(int, sensor);
        QFETCH(int, value);
        QFETCH(int, door);
        TDeviceFixture f;
        f.Start();
        TDoorLockNode* lock = AddLock(f, 1, 2, sensor);
        QVERIFY(!f.Box->DoorLocks->SensorReport(1, value));
        QCOMPARE(lock->DoorState, door);
        QCOMPARE(f.Boxes->DoorState(2), door);
    }

    // An unclaimed input only is remembered first; a later, different report makes a lock.
    void unclaimedInputMakesLock() {
        TDeviceFixture f;
        f.Start();
        TDoorLocksNode* locks = f.Box->DoorLocks;
        QVERIFY(!locks->SensorReport(1, 0));
        QVERIFY(!locks->SensorReport(1, 0));
        QVERIFY(locks->Locks().isEmpty());
        QVERIFY(locks->SensorReport(1, 1));
        QCOMPARE(locks->Locks().size(), 1);
        TDoorLockNode* lock = locks->Locks().first();
        QCOMPARE(lock->HWNumber, 1);
        QCOMPARE(lock->Sensor, 2);
        QCOMPARE(lock->DoorState, int(TDoorLockNode::DoorClosed));
        QCOMPARE(locks->SensorValues[0], -1);
        QCOMPARE(locks->SensorValues[1], -1);
    }

    // The door opening moves the called candidate to "Vyřizuje se"; the call ends 2 s later
    // and the lock closes.
    void doorEntered() {
        TDeviceFixture f;
        f.Start();
        TDoorLockNode* lock = AddLock(f, 0, 2, TDoorLockNode::NormallyClosed, true);
        TQueueNode* q1 = f.Tree->QueuesNode->QueueByNumber(1);
        TCandidate* c = q1->NewCandidate(1, 1, {});
        QVERIFY(EngineCommands::ExecuteCommand(*f.Tree, "*pD002"));
        f.Tick(2);
        QCOMPARE(c->State, int(TCandidate::Calling));
        QCOMPARE(lock->LockState, int(TDoorLockNode::Unlocked));
        f.Texts.clear();
        lock->HandleSensor(0, 1);
        QCOMPARE(c->State, int(TCandidate::BeingServed));
        QVERIFY(!f.Texts.isEmpty());
        f.Tick(21);
        QCOMPARE(lock->LockState, int(TDoorLockNode::Locked));
    }
};

QTEST_MAIN(TestDoorLocks)
#include "tst_doorlocks.moc"
