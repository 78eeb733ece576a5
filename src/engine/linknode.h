#pragma once

#include "engine/setupnode.h"

#include <QObject>
#include <QString>

// A node that talks to a piece of equipment over a link (a device on a print box's bus, a
// camera): its connect state (0 port not open, 1 not connected, 2 connected), the counters and
// texts of its communication status, and the program's overall device indicator, which every
// change of a connect state recomputes.
class TLinkNode : public TSetupNode {
public:
    enum ConnectStates { PortClosed = 0, NotConnected = 1, Connected = 2 };

    using TSetupNode::TSetupNode;

    virtual void SetConnectState(int state);
    // The texts of the communication status: "Připojeno", "Nepřipojeno", "Port neotevřen".
    static QString ConnectStateText(int state);

    void SetSentCount(int n);
    void SetReceivedCount(int n);
    void SetErrorText(const QString& text);
    void SetVersionText(const QString& text);
    void SetRowsText(const QString& text);

    // The version and rows lines of the status page; empty hides the line.
    virtual QString ShownVersionText() const { return VersionText; }
    virtual QString ShownRowsText() const { return RowsText; }

    int ConnectState = PortClosed;
    int ConnectedImage = -1;
    int SentCount = 0;
    int ReceivedCount = 0;
    QString ErrorText;
    QString RowsText;
    QString VersionText;
};

// The top-level node of the bus equipment (print boxes with their displays) answers for all of
// it: 2 when every piece is connected, else 1.
class IEquipmentGroup {
public:
    virtual ~IEquipmentGroup() = default;
    virtual int AllDevicesConnected() const = 0;
};

// Recomputes the overall device state (1 when the bus equipment or a camera is not connected,
// else 2) and hands it to this program's operator side.
void UpdateDevicesState(TSetupTree* tree);

// What the link nodes tell the pages that show them, on the main thread. One per process, as the
// nodes never know whether a page listens.
class TLinkViews : public QObject {
    Q_OBJECT
public:
    static TLinkViews& Instance();

signals:
    // The connect state, a counter or a text of the node's communication status changed.
    void LinkChanged(TLinkNode* node);
};
