#pragma once

#include "engine/connectnode.h"
#include "engine/setupnode.h"
#include "screen/screenserver.h"

#include <QSet>

#include <functional>
#include <memory>

// "Obrazovka": the waiting-room screen that browsers show, below the connect node of a server
// or a stand-alone computer. It follows the engine's state as the engine distributes it (typed,
// not as station messages), and serves the page on its port while it is on.
class TScreenNode : public TSetupNode {
public:
    TScreenNode(TSetupTree* tree, TSetupNode* parent);
    ~TScreenNode() override;
    QString ClassName() const override { return QStringLiteral("TScreenNode"); }
    void Load(TRegistry& key) override;
    void Tick() override;

    // Settings.
    bool Enabled = true;
    int Port = 8080;
    QString Address;    // empty: every address of the computer
    int Duration = 150; // ticks a newly called number blinks

    TScreenServer& Server() { return ScreenServer; }
    // "Běží", "Vypnuto" or why it does not run, for the editor page.
    QString StatusText() const;
    bool Failed() const { return ListenFailed; }
    bool IsListening() const;
    // Called every second while the node's editor page is shown.
    std::function<void()> OnRefresh;

    // Learns the open state, and asks for the queues when made while the program runs.
    void CreateFixedChildren() override;

private:
    void Apply();
    // The operator side learns whether the screen's port could be opened.
    void TellOperator();
    void OnState(const TStateUpdate& update);
    void Request(const QList<int>& masks);

    TScreenServer ScreenServer;
    std::shared_ptr<TConnectNode::TStateFollower> Follower;
    QSet<int> Requested; // queues whose candidates were asked for
    QString Applied;     // the settings the server listens with
    bool ListenFailed = false;
};
