#pragma once

#include "engine/editors/setupframe.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class TConnectNode;

// The page of the connect node: the computer's type, the port, the server's address (a station),
// the stations a server lets in, and the link's state and counters, refreshed every second.
class TSetupConnect : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupConnect(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    // Shows the state and counters of the node.
    void Refresh();

    QRadioButton* Types[3];
    QButtonGroup* ComputerType;
    QLineEdit* Port;
    QLineEdit* IPAddress;
    QWidget* PanelTCPIP;
    QWidget* PanelAddress;
    // A server's list of allowed stations; an entry that is no address or network is named in
    // AllowedError and the page is not saved.
    QWidget* PanelAllowed;
    QLineEdit* AllowedStations;
    QLabel* AllowedError;
    QWidget* PanelData;
    QLabel* State;
    QLabel* Sent;
    QLabel* Received;
    QLabel* KeepAlive;
    QLabel* Errors;
    QLabel* Malformed; // station messages refused as malformed
    QLabel* SentLabel;
    QLabel* ReceivedLabel;
    QLabel* KeepAliveLabel;
    QLabel* ErrorsLabel;
    QLabel* MalformedLabel;

private:
    void TypeChosen(int type);
    void ShowPanels(int type);
    // Shows the entries of AllowedStations that are no address or network, and returns them.
    QStringList CheckAllowed();
    TConnectNode* Connect() const;
    int Dots = 0;
};
