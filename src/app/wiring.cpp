#include "app/wiring.h"

#include "audio/audiosubsystem.h"
#include "audio/editors/setupaudiooutput.h"
#include "cameras/cameraports.h"
#include "cameras/editors/setupcamera.h"
#include "devices/deviceports.h"
#include "engine/buttonsnode.h"
#include "engine/commands.h"
#include "engine/connectnode.h"
#include "engine/editors/setupconnect.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "link/tcplink.h"

void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus) {
    tree.LinkTransportClass = [](TConnectNode* node) -> std::unique_ptr<ILinkTransport> {
        return std::make_unique<TTcpLink>(node);
    };
    new TAudioSubsystem(&tree); // a child of the tree
    TQueuesNode::RegisterDefaults(tree);
    TButtonsNode::RegisterDefaults(tree);
    TDevicePorts::Register(tree);
    TCameraPorts::Register(tree, bus);
    // Commands that reach this program's engine are cut and executed here; what the engine
    // distributes goes through the connect node to the operators and stations.
    TSetupTree* t = &tree;
    tree.EngineSink = [t](const QByteArray& text) { EngineCommands::ExecuteText(*t, text); };
    TQueuePorts::InstallLink(&tree);
}

void RegisterEditorPages() {
    RegisterAudioPages();
    RegisterCameraPages();
    TEditorClasses::Register(QStringLiteral("TSetupConnect"),
                             [](QWidget* parent) { return new TSetupConnect(parent); });
}
