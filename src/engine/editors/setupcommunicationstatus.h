#pragma once

#include "engine/editors/setupframe.h"

class QLabel;
class QVBoxLayout;
class TLinkNode;

// The name page of a node that talks to its equipment over a link, with the live status of that
// link: connected or not, the packets sent and received, the device's version and rows, and the
// last error. The labels follow the node while the page is shown.
class TSetupCommunicationStatus : public TSetupName {
    Q_OBJECT
public:
    explicit TSetupCommunicationStatus(QWidget* parent = nullptr);
    void LoadValues(TRegistry& key) override;
    // Shows the node's connect state, counters and texts.
    void ShowStatus();

    QLabel* Connect;
    QLabel* VerzeSW;
    QLabel* RowsInfo;
    QLabel* SendInfo;
    QLabel* ReceiveInfo;
    QLabel* LastError;

protected:
    TLinkNode* Link() const;
    // Where derived pages put their controls, beside the status.
    QVBoxLayout* Controls;
    // The status column, for derived pages that add to it.
    QVBoxLayout* StatusColumn;
};
