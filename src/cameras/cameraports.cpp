/*
 * Links a setup tree to its cameras node and to the capture program. Register installs the node
 * class, makes the ports object the tree's child, and wraps the tree's shutdown hook. Engine calls
 * are forwarded to the cameras node when there is one. Answers arriving on the message bus are
 * passed to the node, and the capture program is started detached from a command built from the
 * environment or from this program's folder.
 */
#include "cameras/cameraports.h"

#include "cameras/busposter.h"
#include "cameras/camerasnode.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "link/messagebus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

TCameraPorts* TCameraPorts::Register(TSetupTree& tree, TMessageBus* bus) {
    tree.SetTopClass(TSetupTree::SlotCameras, TSetupNode::ClassOf<TCamerasNode>());
    auto* ports = new TCameraPorts(&tree, bus);
    // At the end the capture program is told to close.
    tree.ShutdownDevices = [ports, devices = std::move(tree.ShutdownDevices)] {
        if (devices)
            devices();
        if (TCamerasNode* cameras = ports->Cameras(); cameras && cameras->HasLocalCamera()) {
            ports->Post(ProgramMessage::CloseCapture);
            ports->BusPoster->Flush();
        }
    };
    return ports;
}

TCameraPorts* TCameraPorts::Of(const TSetupTree* tree) {
    // Looks at direct children only; with several, one of them is returned.
    return tree ? tree->findChild<TCameraPorts*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TCameraPorts::TCameraPorts(TSetupTree* tree, TMessageBus* bus)
    : QObject(tree), Tree(tree), BusPoster(std::make_unique<TBusPoster>(bus)) {
    // Without a bus nothing arrives, and the poster drops every post.
    if (bus)
        connect(bus, &TMessageBus::Received, this, &TCameraPorts::Received);
}

TCameraPorts::~TCameraPorts() = default;

TCamerasNode* TCameraPorts::Cameras() const {
    // Null when the tree's node is not a TCamerasNode.
    return dynamic_cast<TCamerasNode*>(Tree->CamerasNode);
}

void TCameraPorts::SendStates() {
    if (TCamerasNode* cameras = Cameras())
        cameras->SendCameraStates();
    else
        Tree->Distribute(StationMessage::NoCamera());
}

void TCameraPorts::TakePhoto(int photoId) {
    if (TCamerasNode* cameras = Cameras())
        cameras->TakePhotos(photoId);
}

void TCameraPorts::Post(int code, quint32 argument) {
    BusPoster->Post(code, argument);
}

void TCameraPorts::Received(quint32 first, quint32) {
    // Every answer counts: to a ping, to a show, and the notice of a finished capture.
    if (!ProgramMessage::IsAnswer(first))
        return;
    if (TCamerasNode* cameras = Cameras())
        cameras->CaptureAnswered();
}

QStringList TCameraPorts::CaptureCommand() {
    QStringList command;
    // splitCommand honours quoting: for example, "/opt/k --debug" becomes "/opt/k", "--debug", and
    // the folder arguments are appended.
    const QString configured = qEnvironmentVariable("LOBRANA_KAMERA");
    if (!configured.isEmpty())
        command = QProcess::splitCommand(configured);
    else
        command << QCoreApplication::applicationDirPath() + u"/kamera"_s;
    // Only an element exactly equal to "--folder" counts as given.
    if (!command.contains(u"--folder"_s))
        command << u"--folder"_s << ProgramFolder() + u"/Fotky"_s;
    return command;
}

bool TCameraPorts::StartCapture() {
    const QStringList command = CaptureCommand();
    // Counts attempts, including ones that fail to start.
    ++CaptureStarts;
    // A program that cannot start is tried again at the next check.
    return !command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1));
}
