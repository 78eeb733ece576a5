#pragma once

#include <QObject>

class TPrintBoxNode;
class TRowNode;
Q_MOC_INCLUDE("devices/printboxnode.h")
Q_MOC_INCLUDE("devices/displaynode.h")

// What the device nodes tell the windows that show them (the setup pages, the demo panel), on
// the main thread. A node never knows whether anybody listens. One per process: a page is made
// before it knows the node (and so the tree) it shows, and every signal names its node.
class TDeviceViews : public QObject {
    Q_OBJECT
public:
    static TDeviceViews& Instance();

signals:
    // One 100 ms tick of a print box.
    void PrintBoxTicked(TPrintBoxNode* box);
    // A print box's printer or paper state changed.
    void PrinterChanged(TPrintBoxNode* box);
    // A print box beeped: the acknowledge beep (ok) or the error beep.
    void Beeped(TPrintBoxNode* box, bool ok);
    // The print boxes start their configuration: the buttons that issue tickets may have changed.
    void ConfigurationStarted();
    // What the row shows on the screen changed.
    void RowShown(TRowNode* row);
};
