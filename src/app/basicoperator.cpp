/*
 * Walks incoming message text one message at a time so that a station quits when "*pS" arrives,
 * and turns link and device state numbers into short texts for the Report callback. The device
 * state goes to the log when no Report is set, and only when it changes. TLogPrompt logs every
 * text and declines every question.
 */
#include "app/basicoperator.h"

#include "engine/connectnode.h"
#include "link/linkframer.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

void TBasicOperator::ReceiveMessage(const QByteArray& text) {
    // Walk the text by the layout of its messages; "*pS" ends a station.
    qsizetype pos = 0;
    while (pos < text.size()) {
        // The length of the message that starts at pos; zero or less means no whole message is
        // left, so the rest of the text is dropped.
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
    // Devices starts at 0, so the first state other than 0 is always reported and repeats of the
    // same state are not.
    if (state == Devices)
        return;
    Devices = state;
    const QString text =
        state == 2 ? u"all devices are connected"_s : u"a device is not connected"_s;
    if (Report)
        Report(u"devices"_s, text, state != 2);
    else
        qInfo("Lobrana: %s", qUtf8Printable(text));
}

bool TLogPrompt::Confirm(const QString& text) {
    qInfo("Lobrana: declined: %s", qUtf8Printable(text));
    return false;
}

void TLogPrompt::Inform(const QString& text) {
    qInfo("Lobrana: %s", qUtf8Printable(text));
}
