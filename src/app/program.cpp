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
#include "history/historyrecorder.h"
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

// The ticket printing of one tree: lives as long as the tree (its child).
class TTreeTickets : public QObject {
public:
    explicit TTreeTickets(QObject* tree) : QObject(tree) { ConnectTicketPrinter(Printer); }
    TTicketPrinter Printer;
};

} // namespace

void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus, IUserPrompt* prompt) {
    // Every seam between the engine and the rest of the program is one of these ports.
    TEnginePorts& ports = tree.Ports();
    // Questions and messages meant for the user.
    ports.SetPrompt(prompt);
    // The computer link: stations reach the server over TCP; what the engine distributes goes
    // through the connect node to this program's operators and to the stations, and commands
    // that reach this program's engine are executed here.
    tree.LinkTransportClass = [](TConnectNode* node) -> std::unique_ptr<ILinkTransport> {
        return std::make_unique<TTcpLink>(node);
    };
    ports.SetLink(&tree);
    EngineCommands::ExecuteHere(tree);
    // Announcements through the sound cards, below the queues and the print boxes.
    auto* audio = new TAudioSubsystem(&tree); // a child of the tree
    ports.SetAudio(audio);
    // Every queue keeps its ticket layouts; tickets are drawn and coded for the print boxes.
    RegisterTicketNodes(tree);
    ports.SetTickets(&(new TTreeTickets(&tree))->Printer);
    // The engine's own first-run steps: queues and buttons.
    TQueuesNode::RegisterDefaults(tree);
    TButtonsNode::RegisterDefaults(tree);
    // Print boxes with their displays and door locks on the serial bus.
    TDevicePorts* devices = TDevicePorts::Register(tree);
    devices->PrintBoxAudioOutputClass = TAudioSubsystem::PrintBoxOutputClass();
    ports.SetDevices(devices);
    // Cameras, and the capture program over the program message bus.
    ports.SetCameras(TCameraPorts::Register(tree, bus));
    // The surgery's history: every candidate's day in "history.db", written by the writer
    // thread (a child of the tree).
    ports.SetHistory(new THistoryRecorder(&tree));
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
    Tree = std::make_unique<TSetupTree>();
    RegisterSubsystems(*Tree, &Bus, &prompt);
    RegisterScreen(*Tree);
    return *Tree;
}

void TProgram::Close() {
    Tree.reset();
}
