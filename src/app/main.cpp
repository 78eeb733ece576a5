// lobrana: the waiting room's main program, with windows or headless (--headless).

#include "app/headless.h"
#include "app/instancelock.h"
#include "app/wiring.h"
#include "cameras/cameraports.h"
#include "cameras/editors/cameraview.h"
#include "engine/connectnode.h"
#include "engine/editors/formsetup.h"
#include "engine/editors/messageboxprompt.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "link/messagebus.h"
#include "manual/formhelp.h"
#include "operator/formmainlobrana.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// The first argument that is not an option names the configuration.
QString ConfigurationArgument(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith(u"--"_s))
            return args[i];
    return {};
}

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(SignalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    UseOwnerOnlyFiles();
    if (HasFlag(argc, argv, "--headless")) {
        // Tickets are drawn with fonts, which need the GUI part of Qt but no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        app.setApplicationName(u"Lobrana"_s);
        return RunHeadless(ConfigurationArgument(app.arguments()));
    }
    QApplication app(argc, argv);
    app.setApplicationName(u"Lobrana"_s);
    InstallCzechQtTexts(app);
    // A tray program: closing its windows does not end it; "Vypnutí Lobrany" does.
    app.setQuitOnLastWindowClosed(false);
    const QString configuration = ConfigurationArgument(app.arguments());
    SetConfigurationName(configuration);

    PrepareProgramFolder();
    TMessageBus bus;
    // Held until the engine has gone: declared before it.
    TInstanceLock lock(configuration);
    TMessageBoxPrompt prompt;
    std::unique_ptr<TSetupTree> tree;
    std::unique_ptr<TFormSetup> form;
    std::unique_ptr<TCamera> camera;
    auto operatorSide = std::make_unique<TFormMainLobrana>(nullptr);
    int refusedStatus = -1;
    operatorSide->StartWork = [&]() -> bool {
        // One program per configuration: a second start asks the running one to show its
        // operator windows and ends before any engine starts.
        if (!bus.Register())
            qWarning("Lobrana: no program message bus; other programs cannot reach this one");
        if (const quint32 running = bus.FindAnnounced(configuration)) {
            switch (bus.Deliver(running, ProgramMessage::Request(ProgramMessage::ShowQueues))) {
            case TMessageBus::TDelivery::Delivered:
                refusedStatus = 0;
                return false;
            case TMessageBus::TDelivery::NoAnswer:
                // Busy, or ending just now: the lock below tells which.
                qWarning("Lobrana: the running program of this configuration does not answer");
                break;
            case TMessageBus::TDelivery::Absent:
                break; // it ended without withdrawing its announcement
            }
        }
        // A program that is ending has withdrawn its announcement but still holds the lock:
        // wait for it (bounded). One that runs without windows holds it too.
        if (!lock.Acquire()) {
            qCritical("%s", qPrintable(lock.Refusal()));
            refusedStatus = 1;
            return false;
        }
        TUserPrompt::Install(&prompt);
        RegisterEditorPages();
        tree = std::make_unique<TSetupTree>();
        RegisterSubsystems(*tree, &bus);
        RegisterScreen(*tree);
        // The camera view: its menu item and window follow the camera state messages.
        camera = std::make_unique<TCamera>(operatorSide->TrayMenu);
        camera->IsStation = [t = tree.get()] {
            return t->ConnectNode && t->ConnectNode->ComputerType == TConnectNode::Station;
        };
        camera->ShowCapture = [t = tree.get()] {
            if (TCameraPorts* ports = TCameraPorts::Of(t))
                ports->Post(ProgramMessage::ShowCapture);
        };
        tree->OperatorSink = [view = camera.get()](const QByteArray& text) {
            view->ReceiveMessage(text);
        };
        operatorSide->SetTree(tree.get());
        tree->Operator = operatorSide.get();
        operatorSide->SetBus(&bus, configuration);
        form = std::make_unique<TFormSetup>(tree.get());
        operatorSide->ShowSetup = [setup = form.get()] { TFormMainLobrana::BringBack(setup); };
        operatorSide->SetupWindow = form.get();
        form->EditManual = [setup = form.get()] { TFormHelp::ShowAuthoring(setup); };
        form->Loaded();
        return true;
    };
    // SIGTERM and SIGINT end the program as "Vypnutí Lobrany" does.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The announcement stands for the caption "Lobrana běží" by which a running program is
    // found: once the caption says that the program ends, the announcement goes and nothing
    // more is answered, so that a start in the meantime waits for the end instead of asking
    // an ending program to show its windows.
    QObject::connect(operatorSide.get(), &QWidget::windowTitleChanged, &bus,
                     [&bus](const QString& title) {
                         if (title == u"Lobrana se ukončuje..."_s)
                             bus.Withdraw();
                     });
    QSocketNotifier notifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&operatorSide] {
        char c;
        [[maybe_unused]] auto n = ::read(SignalPipe[0], &c, 1);
        operatorSide->KonecAplikaceExecute();
    });
    operatorSide->BeginStart();
    int status = app.exec();
    if (refusedStatus >= 0)
        return refusedStatus;
    operatorSide->ShutdownWork();
    if (camera)
        camera->SaveState();
    form.reset();
    if (tree) {
        tree->Operator = nullptr;
        tree->OperatorSink = nullptr;
    }
    camera.reset();
    operatorSide.reset();
    tree.reset();
    TUserPrompt::Install(nullptr);
    return status;
}
