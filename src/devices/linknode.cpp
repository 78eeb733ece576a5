/*
 * Gives a device on a print box's bus its common behaviour: it sends commands as letters queued on
 * its bus device, shows its announced version and rows, and schedules its configuration.
 * StartConfiguration either sends at once or records the tick when the wait began. Tick sends once
 * that wait runs out and marks the configuration as forced. Announced cancels any wait.
 * SetConnectState starts the sequence again on each return to Connected.
 */
#include "devices/linknode.h"

#include "bus/vantrelthread.h"
#include "codec/cp1250.h"

using namespace Qt::StringLiterals;
using lobrana::devices::TVantrelThread;

char TCPUNode::CommandLetter(TBusCommand command) {
    // The enum value is the index: bcDigits gives 'D' and bcPoll (6) gives 'W'.
    static constexpr char letters[] = {'D', 'I', 'P', 'T', 'C', 'O', 'W', 'S', 'B'};
    return letters[command];
}

TCPUNode::~TCPUNode() = default;

void TCPUNode::SetConnectState(int state) {
    // A device whose configuration once had to be forced gets it at once on every return.
    if (ConnectState < Connected && state == Connected)
        StartConfiguration();
    // The base updates ConnectState only after the check above has read the old state.
    TLinkNode::SetConnectState(state);
}

QString TCPUNode::ShownVersionText() const {
    // Outside Connected the version is hidden, even though it is kept.
    return ConnectState == Connected ? SoftwareVersion : QString();
}

QString TCPUNode::ShownRowsText() const {
    // RowCount starts at -1, so the rows text stays empty until a positive count is known.
    return ConnectState == Connected && RowCount > 0
               ? u"Počet řádek: "_s + QString::number(RowCount)
               : QString();
}

void TCPUNode::Tick() {
    TLinkNode::Tick();
    // The wait is staggered by address: it fires exactly 150 ticks after the start for HWNumber 0
    // and 600 ticks after for HWNumber 3. NoWait never matches.
    if (ConfigWaitStart != NoWait && Ticks - qint64(HWNumber + 1) * 150 == ConfigWaitStart) {
        // Once forced, later StartConfiguration calls send at once without waiting for an
        // announcement.
        ConfigForced = true;
        SendConfiguration();
    }
}

void TCPUNode::AttachDevice() {
    TVantrelThread* bus = BusMaster();
    // A missing bus or an existing device leaves everything as it is.
    if (!bus || Device)
        return;
    SetConnectState(NotConnected);
    // The bus address is the low byte of HWNumber, e.g. 0x105 gives 5.
    Device = bus->Devices.AddDevice(std::uint8_t(HWNumber & 0xFF), 1000);
    // Owner lets the bus callbacks find this node again from the device.
    Device->Owner = this;
}

void TCPUNode::DetachDevice() {
    Device.reset();
}

void TCPUNode::RemoveDevice() {
    if (!Device)
        return;
    if (TVantrelThread* bus = BusMaster())
        bus->Devices.RemoveDevice(Device.get());
    DetachDevice();
}

void TCPUNode::SendCommand(TBusCommand command, const QByteArray& data, bool cyclic, bool replace) {
    if (!BusMaster() || !Device)
        return;
    if (cyclic)
        Device->AddCyclicPacket(CommandLetter(command), data, replace);
    else
        Device->AddPacket(CommandLetter(command), data, replace);
}

void TCPUNode::SendConfigurationNow() {
    // The pending wait is cleared first, so Tick cannot send a second configuration.
    ConfigWaitStart = NoWait;
    SendConfiguration();
}

void TCPUNode::Announced(const QString& version) {
    SoftwareVersion = version;
    ConfigForced = false;
    SendConfigurationNow();
}

void TCPUNode::StartConfiguration() {
    if (!SoftwareVersion.isEmpty() || ConfigForced)
        SendConfigurationNow();
    else
        ConfigWaitStart = Ticks;
}

QString VersionString(const QByteArray& data) {
    // Bytes past the end read as 0, so a two-byte announcement gives "verze SW: 0.0" only if both
    // bytes are zero. For bytes 2, 7, x, "ABC", 0 the result is "verze SW: 2.7 ABC".
    auto byteAt = [&](int i) { return i < data.size() ? int(quint8(data[i])) : 0; };
    // The name runs from byte 3 to the first zero byte, or to the end when there is none.
    QByteArray name = data.mid(3);
    if (const qsizetype end = name.indexOf('\0'); end >= 0)
        name.truncate(end);
    return u"verze SW: "_s + QString::number(byteAt(0)) + u'.' + QString::number(byteAt(1)) + u' ' +
           Cp1250::Decode(name);
}
