#pragma once

#include "bus/vantrelthread.h"
#include "engine/engineports.h"
#include "engine/setupnode.h"

#include <QObject>

class TSetupTree;
class TPrintBoxesNode;
class TRowNode;

// The engine's seam to the print boxes, displays and door locks of a tree. It follows the
// tree's print boxes node as the computer type adds or removes it.
class TDevicePorts final : public QObject, public IEngineDevices {
    Q_OBJECT
public:
    explicit TDevicePorts(TSetupTree* tree);

    // Gives the tree the print boxes node, the first-run step and the devices' shut-down;
    // returns the seam (owned by the tree) for the tree's devices port.
    static TDevicePorts* Register(TSetupTree& tree);
    // The device subsystem of a tree, none when it has none.
    static TDevicePorts* Of(const TSetupTree* tree);

    // The class of a print box's "Zvukový výstup", set by whoever builds the subsystems; empty
    // for none.
    TNodeClass PrintBoxAudioOutputClass;
    // Options of new bus masters; none for the defaults (tests shorten the start-up wait).
    const lobrana::devices::TVantrelThread::Options* BusOptions = nullptr;

    void SendStates() override;
    void BeepOk(TSetupNode* box) override;
    bool PrintsTickets(TSetupNode* box) override;
    void SetLastCandidate(TSetupNode* box, TCandidate* candidate) override;
    void HoldPresses(TSetupNode* box, bool hold) override;
    void SendConfigurationNow(TSetupNode* box) override;
    void ForEachRow(const std::function<void(int show, int queues)>& visit) override;
    int LockState(int mask) override;
    int DoorState(int mask) override;
    int PrinterState(TSetupNode* box) override;
    void DoorEvent(int event, int mask) override;
    void ClearNumber(int number) override;
    void RestartConfiguration() override;
    void RefreshDisplays() override;
    void CallStarted(int mask, int number) override;
    void CandidateFreed(const TCandidate* candidate) override;

private:
    TPrintBoxesNode* Boxes() const;
    void ForEachRowNode(const std::function<void(TRowNode*)>& visit) const;
    TSetupTree* Tree;
};
