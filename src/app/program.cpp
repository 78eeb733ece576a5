#include "app/program.h"

#include "audio/audiosubsystem.h"
#include "cameras/cameraports.h"
#include "devices/deviceports.h"
#include "devices/printboxnode.h"
#include "engine/buttonsnode.h"
#include "engine/commands.h"
#include "engine/connectnode.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/userprompt.h"
#include "link/tcplink.h"
#include "screen/screennode.h"
#include "store/storepaths.h"
#include "tickets/ticketnodes.h"
#include "tickets/ticketprinter.h"

using namespace Qt::StringLiterals;

namespace {

// The configuration is selected and the program folder made ready before the lock, which
// lives in that folder, is built.
QString Prepared(const QString& configuration) {
    SetConfigurationName(configuration);
    PrepareProgramFolder();
    return configuration;
}

} // namespace

void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus) {
    // The computer link: stations reach the server over TCP.
    tree.LinkTransportClass = [](TConnectNode* node) -> std::unique_ptr<ILinkTransport> {
        return std::make_unique<TTcpLink>(node);
    };
    // Announcements through the sound cards.
    new TAudioSubsystem(&tree); // a child of the tree
    // Every queue keeps its ticket layouts; tickets are drawn and coded for the print boxes.
    RegisterTicketNodes(tree);
    static TTicketPrinter tickets;
    ConnectTicketPrinter(tickets);
    tree.Ports().SetTickets(&tickets);
    // The engine's own first-run steps: queues and buttons.
    TQueuesNode::RegisterDefaults(tree);
    TButtonsNode::RegisterDefaults(tree);
    // Print boxes with their displays and door locks on the serial bus.
    TDevicePorts::Register(tree)->PrintBoxAudioOutputClass = TAudioSubsystem::PrintBoxOutputClass();
    // Cameras, and the capture program over the program message bus.
    TCameraPorts::Register(tree, bus);
    // Commands that reach this program's engine are cut and executed here; what the engine
    // distributes goes through the connect node to the operators and stations.
    EngineCommands::ExecuteHere(tree);
    tree.Ports().SetLink(&tree);
}

void RegisterScreen(TSetupTree& tree) {
    tree.ServerChildClasses.push_back(TSetupNode::ClassOf<TScreenNode>());
}

void ConnectTicketPrinter(TTicketPrinter& printer) {
    printer.Deliver = [](TSetupNode* box, const TPrintJob& job) {
        if (auto* b = dynamic_cast<TPrintBoxNode*>(box))
            b->SendTicket(int(job.Data.size()), job.Lines, job.Mode, job.Data);
    };
    printer.Refuse = [](TSetupNode* box, const QString& error) {
        if (auto* b = dynamic_cast<TPrintBoxNode*>(box))
            b->TicketRefused(error);
    };
}

QString ConfigurationArgument(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith(u"--"_s))
            return args[i];
    return {};
}

TProgram::TProgram(const QString& configuration)
    : Configuration(Prepared(configuration)), Lock(configuration) {}

TProgram::~TProgram() {
    Close();
}

TSetupTree& TProgram::Build(IUserPrompt& prompt) {
    Prompt = &prompt;
    Tree = std::make_unique<TSetupTree>();
    Tree->Ports().SetPrompt(Prompt);
    RegisterSubsystems(*Tree, &Bus);
    RegisterScreen(*Tree);
    return *Tree;
}

void TProgram::Close() {
    Tree.reset();
    Prompt = nullptr;
}
