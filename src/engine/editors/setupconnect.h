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
    // Those of them that may see the camera with its login, in the same syntax (empty: none),
    // checked the same way.
    QLineEdit* CameraStations;
    QLabel* CameraError;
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
    // Shows the entries of a list of stations that are no address or network below it, and
    // returns them.
    static QStringList CheckStations(QLineEdit* list, QLabel* error);
    // False when a list holds such an entry: the user is told, the entry selected.
    bool StationsValid(QLineEdit* list, QLabel* error, const QString& title);
    TConnectNode* Connect() const;
    int Dots = 0;
};
