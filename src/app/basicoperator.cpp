#include "app/basicoperator.h"

#include "engine/connectnode.h"
#include "link/linkframer.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

void TBasicOperator::ReceiveMessage(const QByteArray& text) {
    // Walk the text by the layout of its messages; "*pS" ends a station.
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype n = TLinkFramer::Length(TLinkFramer::States, text.constData() + pos,
                                          text.size() - pos, true);
        if (n <= 0)
            return;
        if (n == 3 && text.mid(pos, 3) == "*pS")
            QuitIfStation();
        pos += n;
    }
}

void TBasicOperator::QuitIfStation() {
    if (*Link && (*Link)->ComputerType == TConnectNode::Station)
        QCoreApplication::quit();
}

void TBasicOperator::SetLinkState(int state) {
    const QString text = TConnectNode::LinkStateText(state);
    if (Report && !text.isEmpty())
        Report(u"link"_s, u"link: "_s + text,
               state == TConnectNode::ServerNotFound || state == TConnectNode::PortFailed);
}

void TBasicOperator::SetDevicesState(int state) {
    if (state == Devices)
        return;
    Devices = state;
    if (Report)
        Report(u"devices"_s,
               state == 1 ? u"a device is not connected"_s : u"all devices are connected"_s,
               state == 1);
}
