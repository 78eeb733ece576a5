#pragma once

#include "engine/operatorside.h"
#include "engine/userprompt.h"

class TConnectNode;

// The operator side of a program without operator windows (a headless server or station):
// it keeps nothing but ends a station whose server shuts down.
class TBasicOperator : public IOperatorSide {
public:
    explicit TBasicOperator(const TConnectNode* const* link) : Link(link) {}
    void ReceiveMessage(const QByteArray& text) override;
    void SetLinkState(int) override {}
    // A change of the overall device state goes to the log.
    void SetDevicesState(int state) override;
    void HideWindows() override {}
    void RestoreWindows(bool) override {}
    void MarkRunning() override {}
    void QuitIfStation() override;

private:
    const TConnectNode* const* Link;
    int DevicesState = 0;
};

// The user prompt of a program without windows: texts meant for the user go to the log, and
// every question is declined.
class TLogPrompt : public IUserPrompt {
public:
    bool Confirm(const QString& text) override;
    void Inform(const QString& text) override;
};
