#pragma once

#include "engine/operatorside.h"
#include "engine/userprompt.h"

#include <QString>

#include <functional>

class TConnectNode;

// The operator side of a program without operator windows (a headless server or station):
// it keeps nothing but ends a station whose server shuts down, and tells how the link and the
// devices are.
class TBasicOperator : public IOperatorSide {
public:
    explicit TBasicOperator(const TConnectNode* const* link) : Link(link) {}
    void ReceiveMessage(const QByteArray& text) override;
    void SetLinkState(int state) override;
    // A change of the overall device state goes to the log.
    void SetDevicesState(int state) override;
    void HideWindows() override {}
    void RestoreWindows(bool) override {}
    void MarkRunning() override {}
    void QuitIfStation() override;
    // Where the link's and the devices' changes are told (kind, text, warning), if anywhere.
    std::function<void(const QString&, const QString&, bool)> Report;

private:
    const TConnectNode* const* Link;
    int Devices = 0;
};

// The user prompt of a program without windows: texts meant for the user go to the log, and
// every question is declined.
class TLogPrompt : public IUserPrompt {
public:
    bool Confirm(const QString& text) override;
    void Inform(const QString& text) override;
};
