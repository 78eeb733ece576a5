#pragma once

// A setup tree with the camera subsystem and one camera, whose ticks the test drives; the state
// messages it distributes are kept.

#include "support/testenv.h"

#include "cameras/cameraports.h"
#include "cameras/camerasnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QtTest>

#include <functional>
#include <memory>

class TCameraFixture {
public:
    // Writes the camera's key with the given values, then builds the tree.
    explicit TCameraFixture(const std::function<void(TRegistry&)>& values,
                            TMessageBus* bus = nullptr) {
        {
            TRegistry reg;
            reg.OpenKey(RootKeyPath(0) + QStringLiteral("\\Cameras\\001"), true);
            reg.WriteString(QStringLiteral("Name"), QStringLiteral("Kamera 001"));
            values(reg);
        }
        Tree = std::make_unique<TSetupTree>();
        Ports = TCameraPorts::Register(*Tree, bus);
        Tree->Ports().SetCameras(Ports);
        Tree->OperatorSink = [this](const QByteArray& text) { Texts << text; };
        Tree->Ports().SetLink(Tree.get());
        Tree->BuildTree();
        Tree->Timer().stop();
    }
    ~TCameraFixture() { Tree.reset(); }
    TCameraFixture(const TCameraFixture&) = delete;
    TCameraFixture& operator=(const TCameraFixture&) = delete;

    TCamerasNode* Cameras() const { return dynamic_cast<TCamerasNode*>(Tree->CamerasNode); }
    TCameraNode* Camera() const {
        return Cameras() ? dynamic_cast<TCameraNode*>(Cameras()->Child(0)) : nullptr;
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            Tree->CamerasNode->Tick();
    }
    // Ticks with the events of the test camera taken between them, until pred holds.
    bool TickUntil(const std::function<bool()>& pred, int maxTicks = 400) {
        for (int i = 0; i < maxTicks; ++i) {
            if (pred())
                return true;
            Tick();
            QTest::qWait(5);
        }
        return pred();
    }
    // The camera state messages distributed so far.
    QList<StationMessage::TStateMessage> States() const {
        QList<StationMessage::TStateMessage> list;
        for (const QByteArray& t : Texts)
            for (const auto& m : StationMessage::ReadStateMessages(t))
                if (m.Letter == 'H')
                    list << m;
        return list;
    }

    TTestEnv Env;
    std::unique_ptr<TSetupTree> Tree;
    TCameraPorts* Ports = nullptr;
    QList<QByteArray> Texts;
};
