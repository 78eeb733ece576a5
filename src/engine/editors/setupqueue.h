#pragma once

#include "engine/editors/setupframe.h"
#include "engine/setuptree.h"

#include <QPointer>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TFrameChangingRoom;
class TNumberField;
class TQueueNode;

// The page of one queue: its name, the range of ticket numbers, how many finished candidates are
// kept, how those who did not come are called again, what a press does while it is closed, its
// changing rooms, and whether it is open now (not stored: every queue starts open).
class TSetupQueue : public TSetupName, private ITreeObserver {
    Q_OBJECT
public:
    explicit TSetupQueue(QWidget* parent = nullptr);
    ~TSetupQueue() override;
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    bool CheckValues() override;

    TNumberField* EMin;
    TNumberField* EMax;
    TNumberField* CountOut;
    TNumberField* RepeatTime;
    TNumberField* ReturnTime;
    QButtonGroup* UnabledActions;
    QRadioButton* QueueEnabled;
    QRadioButton* QueueDisabled;
    TFrameChangingRoom* ChangingRoomA;
    TFrameChangingRoom* ChangingRoomB;
    QPushButton* EmptyButton;

    // "Vyprázdni frontu", after the user confirms.
    void EmptyClick();
    // A number left in EMax is kept inside 1-999.
    void EMaxExit();

private:
    TQueueNode* Queue() const;
    void ShowActive(bool open);
    void RoomAClick();

    void NodeAboutToBeAdded(TSetupNode*, int) override {}
    void NodeAdded(TSetupNode*) override {}
    void NodeAboutToBeRemoved(TSetupNode*, bool) override {}
    void NodeRemoved(TSetupNode*, int) override {}
    void NodeChanged(TSetupNode* node) override;
    // The tree whose changes the page follows; it may go before the page (pages are deleted
    // later).
    QPointer<TSetupTree> Watched;
};
