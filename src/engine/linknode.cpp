/*
 * Link-node status setters and the process-wide object that announces them to views. Each setter
 * stores its value and emits LinkChanged on the single TLinkViews instance. A connect-state or
 * error change also calls NotifyChanged. A connect-state change additionally recomputes the
 * program's device indicator through UpdateDevicesState and switches the node's picture.
 */
#include "engine/linknode.h"

#include "engine/operatorside.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;

void UpdateDevicesState(TSetupTree* tree) {
    if (!tree || !tree->Operator)
        return;
    auto* equipment = dynamic_cast<const IEquipmentGroup*>(tree->PrintBoxesNode);
    // Starts from the group's answer, or 2 when the bus node is no group; any camera child that is
    // a link node and not connected lowers it to 1, other children are skipped.
    int state = equipment ? equipment->AllDevicesConnected() : 2;
    // A camera that is not connected counts as well.
    if (tree->CamerasNode)
        for (const auto& child : tree->CamerasNode->Children())
            if (auto* camera = dynamic_cast<TLinkNode*>(child.get());
                camera && camera->ConnectState != TLinkNode::Connected)
                state = 1;
    tree->Operator->SetDevicesState(state);
}

TLinkViews& TLinkViews::Instance() {
    // Built on first use and shared by every node.
    static TLinkViews views;
    return views;
}

void TLinkNode::SetConnectState(int state) {
    ConnectState = state;
    UpdateDevicesState(Tree());
    // The connected picture is used only when one is set (not -1); every other case shows the base
    // picture.
    ShowImage(state == Connected && ConnectedImage >= 0 ? ConnectedImage : ImageIndex);
    NotifyChanged();
    emit TLinkViews::Instance().LinkChanged(this);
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
    emit TLinkViews::Instance().LinkChanged(this);
}

void TLinkNode::SetReceivedCount(int n) {
    ReceivedCount = n;
    emit TLinkViews::Instance().LinkChanged(this);
}

void TLinkNode::SetErrorText(const QString& text) {
    ErrorText = text;
    NotifyChanged();
    emit TLinkViews::Instance().LinkChanged(this);
}

void TLinkNode::SetVersionText(const QString& text) {
    VersionText = text;
    emit TLinkViews::Instance().LinkChanged(this);
}

void TLinkNode::SetRowsText(const QString& text) {
    RowsText = text;
    emit TLinkViews::Instance().LinkChanged(this);
}
