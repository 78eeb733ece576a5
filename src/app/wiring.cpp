#include "app/wiring.h"

#include "audio/audiosubsystem.h"
#include "audio/editors/setupaudiooutput.h"
#include "cameras/cameraports.h"
#include "cameras/editors/setupcamera.h"
#include "devices/deviceports.h"
#include "devices/editors/devicepages.h"
#include "devices/printboxnode.h"
#include "engine/buttonsnode.h"
#include "engine/commands.h"
#include "engine/connectnode.h"
#include "engine/editors/enginepages.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "link/tcplink.h"
#include "screen/editors/setupscreen.h"
#include "screen/screennode.h"
#include "tickets/designer/ticketpages.h"
#include "tickets/ticketnodes.h"
#include "tickets/ticketprinter.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus) {
    tree.LinkTransportClass = [](TConnectNode* node) -> std::unique_ptr<ILinkTransport> {
        return std::make_unique<TTcpLink>(node);
    };
    new TAudioSubsystem(&tree); // a child of the tree
    // Every queue keeps its ticket layouts; tickets are drawn and coded for the print boxes.
    RegisterTicketNodes();
    static TTicketPrinter tickets;
    ConnectTicketPrinter(tickets);
    TEnginePorts::InstallTickets(&tickets);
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

void RegisterScreen(TSetupTree& tree) {
    tree.ServerChildClasses.push_back(TSetupNode::ClassOf<TScreenNode>());
}

void RegisterEditorPages() {
    RegisterAudioPages();
    RegisterEnginePages();
    RegisterCameraPages();
    TEditorClasses::Register(QStringLiteral("TSetupScreen"),
                             [](QWidget* parent) { return new TSetupScreen(parent); });
    RegisterDevicePages();
    RegisterTicketPages();
}

bool InstallCzechQtTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), u"qt"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qInfo("Lobrana: no Czech translation of Qt's own texts is installed");
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
