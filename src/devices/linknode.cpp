#include "devices/linknode.h"

#include "bus/vantrelthread.h"
#include "codec/cp1250.h"
#include "devices/deviceviews.h"
#include "devices/printboxnode.h"
#include "engine/operatorside.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;
using lobrana::devices::TVantrelThread;

void UpdateDevicesState(TSetupTree* tree) {
    if (!tree || !tree->Operator)
        return;
    auto* boxes = dynamic_cast<TPrintBoxesNode*>(tree->PrintBoxesNode);
    int state = boxes ? boxes->AllDevicesConnected() : 2;
    // A camera that is not connected counts as well.
    if (tree->CamerasNode)
        for (const auto& child : tree->CamerasNode->Children())
            if (auto* camera = dynamic_cast<TLinkNode*>(child.get());
                camera && camera->ConnectState != TLinkNode::Connected)
                state = 1;
    tree->Operator->SetDevicesState(state);
}

void TLinkNode::SetConnectState(int state) {
    ConnectState = state;
    UpdateDevicesState(Tree());
    ShowImage(state == Connected && ConnectedImage >= 0 ? ConnectedImage : ImageIndex);
    NotifyChanged();
    emit TDeviceViews::Instance().LinkChanged(this);
}

QString TLinkNode::ConnectStateText(int state) {
    switch (state) {
    case Connected:
        return u"Připojeno"_s;
    case NotConnected:
        return u"Nepřipojeno"_s;
    default:
        return u"Port neotevřen"_s;
    }
}

void TLinkNode::SetSentCount(int n) {
    SentCount = n;
    emit TDeviceViews::Instance().LinkChanged(this);
}

void TLinkNode::SetReceivedCount(int n) {
    ReceivedCount = n;
    emit TDeviceViews::Instance().LinkChanged(this);
}

void TLinkNode::SetErrorText(const QString& text) {
    ErrorText = text;
    NotifyChanged();
    emit TDeviceViews::Instance().LinkChanged(this);
}

void TLinkNode::SetVersionText(const QString& text) {
    VersionText = text;
    emit TDeviceViews::Instance().LinkChanged(this);
}

void TLinkNode::SetRowsText(const QString& text) {
    RowsText = text;
    emit TDeviceViews::Instance().LinkChanged(this);
}

char TCPUNode::CommandLetter(TBusCommand command) {
    static constexpr char letters[] = {'D', 'I', 'P', 'T', 'C', 'O', 'W', 'S', 'B'};
    return letters[command];
}

TCPUNode::~TCPUNode() = default;

void TCPUNode::SetConnectState(int state) {
    // A device whose configuration once had to be forced gets it at once on every return.
    if (ConnectState < Connected && state == Connected)
        StartConfiguration();
    TLinkNode::SetConnectState(state);
}

void TCPUNode::Tick() {
    TLinkNode::Tick();
    if (ConfigWaitStart != NoWait && Ticks - qint64(HWNumber + 1) * 150 == ConfigWaitStart) {
        ConfigForced = true;
        SendConfiguration();
    }
}

void TCPUNode::AttachDevice() {
    TVantrelThread* bus = BusMaster();
    if (!bus || Device)
        return;
    SetConnectState(NotConnected);
    Device = bus->Devices.AddDevice(std::uint8_t(HWNumber & 0xFF), 1000);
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
    auto byteAt = [&](int i) { return i < data.size() ? int(quint8(data[i])) : 0; };
    QByteArray name = data.mid(3);
    if (const qsizetype end = name.indexOf('\0'); end >= 0)
        name.truncate(end);
    return u"verze SW: "_s + QString::number(byteAt(0)) + u'.' + QString::number(byteAt(1)) + u' ' +
           Cp1250::Decode(name);
}
