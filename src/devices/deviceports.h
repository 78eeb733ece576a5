#pragma once

#include "engine/engineports.h"
#include "engine/queueports.h"

#include <QObject>

class TSetupTree;
class TPrintBoxesNode;
class TRowNode;

// The engine's seams to the print boxes, displays and door locks of a tree. Installed while it
// lives; it follows the tree's print boxes node as the computer type adds or removes it.
class TDevicePorts final : public QObject, public IEnginePrintBoxes, public IQueueDevices {
public:
    explicit TDevicePorts(TSetupTree* tree);
    ~TDevicePorts() override;

    // Gives the tree the print boxes node, the first-run step, the devices' shut-down and these
    // seams (owned by the tree).
    static void Register(TSetupTree& tree);

    // IEnginePrintBoxes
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

    // IQueueDevices
    void DoorEvent(int event, int mask) override;
    void ClearNumber(int number) override;
    void RestartConfiguration() override;
    void RefreshDisplays() override;
    void CallStarted(int mask) override;
    void CandidateFreed(const TCandidate* candidate) override;

private:
    TPrintBoxesNode* Boxes() const;
    void ForEachRowNode(const std::function<void(TRowNode*)>& visit) const;
    TSetupTree* Tree;
};
