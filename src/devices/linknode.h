#pragma once

#include "engine/linknode.h"

#include <QByteArray>

#include <limits>
#include <memory>

namespace lobrana::devices {
class TVantrelDevice;
class TVantrelThread;
} // namespace lobrana::devices

// A device on a print box's serial bus: its hardware number (the low byte is the bus address),
// its device on the bus master, the command table and the staggered configuration start.
class TCPUNode : public TLinkNode {
public:
    enum TBusCommand {
        bcDigits,
        bcBlink,
        bcPrintHeader,
        bcTicketData,
        bcCut,
        bcOutput,
        bcPoll,
        bcSetup,
        bcBeep,
    };
    static char CommandLetter(TBusCommand command);

    using TLinkNode::TLinkNode;
    ~TCPUNode() override;

    void SetConnectState(int state) override;
    void Tick() override;
    // While connected: the version the device announced and its rows.
    QString ShownVersionText() const override;
    QString ShownRowsText() const override;

    virtual void SendConfiguration() = 0;
    virtual void AttachDevice();
    virtual void DetachDevice();
    virtual lobrana::devices::TVantrelThread* BusMaster() const = 0;

    // Queues the data under the command's letter; dropped when there is no bus or no device.
    void SendCommand(TBusCommand command, const QByteArray& data, bool cyclic, bool replace);
    void SendConfigurationNow();
    // The device announced itself ("R"): its version is kept and it gets its configuration at
    // once; a forced configuration is no longer needed.
    void Announced(const QString& version);
    // Sends the configuration at once when the device has announced itself before or the wait
    // once ran out; otherwise waits (HWNumber + 1) × 150 ticks for an announcement.
    void StartConfiguration();
    // Takes the device off its bus master's list and forgets it.
    void RemoveDevice();

    static constexpr qint64 NoWait = std::numeric_limits<qint64>::max();
    bool ConfigForced = false;
    qint64 ConfigWaitStart = NoWait;
    QString SoftwareVersion;
    int RowCount = -1;
    int HWNumber = 0;
    std::shared_ptr<lobrana::devices::TVantrelDevice> Device;
};

// "verze SW: " major "." minor " " and the zero-terminated name from byte 3 of an announcement.
QString VersionString(const QByteArray& data);
