#pragma once

#include "engine/engineports.h"

#include <QObject>
#include <QStringList>

#include <memory>

class TBusPoster;
class TCamerasNode;
class TMessageBus;
class TSetupTree;

// The camera subsystem of a program: the engine's camera port, the capture program's start and
// its messages over the program message bus. Lives as long as the tree it is made for (its
// child).
class TCameraPorts : public QObject, public IEngineCameras {
    Q_OBJECT
public:
    // Gives the tree its cameras node and returns the subsystem for the tree's cameras port; the
    // bus (none: no capture program can be reached) carries the capture program's messages.
    static TCameraPorts* Register(TSetupTree& tree, TMessageBus* bus);
    // The ports of a tree, none when it has none.
    static TCameraPorts* Of(const TSetupTree* tree);

    TCameraPorts(TSetupTree* tree, TMessageBus* bus);
    ~TCameraPorts() override;

    void SendStates() override;
    void TakePhoto(int photoId) override;

    TCamerasNode* Cameras() const;
    // Sends a request to the capture program without waiting for it.
    void Post(int code, quint32 argument = 0);
    TBusPoster* Poster() const { return BusPoster.get(); }
    // Starts the capture program on the photo folder; false when it could not be started.
    bool StartCapture();
    // The capture program's command: $LOBRANA_KAMERA (a command line) when set, else "kamera"
    // next to this program; the photo folder is added as its folder.
    static QStringList CaptureCommand();
    int CaptureStarts = 0;

private:
    void Received(quint32 first, quint32 sender);

    TSetupTree* Tree;
    std::unique_ptr<TBusPoster> BusPoster;
};
