// lobrana: the waiting room's main program, with windows or headless (--headless).

#include "app/quitsignal.h"
#include "app/server.h"
#include "app/wiring.h"
#include "audio/audiosubsystem.h"
#include "cameras/cameraports.h"
#include "cameras/editors/cameraview.h"
#include "engine/connectnode.h"
#include "engine/editors/formsetup.h"
#include "engine/editors/messageboxprompt.h"
#include "engine/setuptree.h"
#include "history/window/historywindow.h"
#include "manual/formhelp.h"
#include "operator/formmainlobrana.h"
#include "store/storepaths.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (HasFlag(argc, argv, "--version")) {
        std::printf("lobrana %s\n", LOBRANA_VERSION);
        return 0;
    }
    UseOwnerOnlyFiles();
    if (HasFlag(argc, argv, "--headless"))
        return RunServer(argc, argv); // as lobrana-server, for installations that run this
    QApplication app(argc, argv);
    app.setApplicationName(u"Lobrana"_s);
    InstallCzechQtTexts(app);
    // A tray program: closing its windows does not end it; "Vypnutí Lobrany" does.
    app.setQuitOnLastWindowClosed(false);

    TMessageBoxPrompt prompt; // outlives the engine that asks it
    TProgram program(ConfigurationArgument(app.arguments()));
    TMessageBus& bus = program.Bus;
    std::unique_ptr<TFormSetup> form;
    std::unique_ptr<TCamera> camera;
    std::unique_ptr<THistoryWindow> history;
    // "Přehled provozu", from the tray and the setup window: made when first asked for.
    const auto showHistory = [&history] {
        if (!history)
            history = std::make_unique<THistoryWindow>();
        TFormMainLobrana::BringBack(history.get());
    };
    auto operatorSide = std::make_unique<TFormMainLobrana>(nullptr);
    int refusedStatus = -1;
    operatorSide->StartWork = [&]() -> bool {
        // One program per configuration: a second start asks the running one to show its
        // operator windows and ends before any engine starts.
        if (!bus.Register())
            qWarning("Lobrana: no program message bus; other programs cannot reach this one");
        if (const quint32 running = bus.FindAnnounced(program.Configuration)) {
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
        if (!program.Lock.Acquire()) {
            qCritical("%s", qPrintable(program.Lock.Refusal()));
            refusedStatus = 1;
            return false;
        }
        // The program's assembly, and the windows on top of it.
        RegisterEditorPages();
        TSetupTree* tree = &program.Build(prompt);
        // The camera view: its menu item and window follow the camera state messages.
        camera = std::make_unique<TCamera>(operatorSide->TrayMenu);
        camera->IsStation = [tree] {
            return tree->ConnectNode && tree->ConnectNode->ComputerType == TConnectNode::Station;
        };
        camera->ShowCapture = [tree] {
            if (TCameraPorts* ports = TCameraPorts::Of(tree))
                ports->Post(ProgramMessage::ShowCapture);
        };
        tree->OperatorSink = [view = camera.get()](const QByteArray& text) {
            view->ReceiveMessage(text);
        };
        operatorSide->SetTree(tree);
        operatorSide->SetPrompt(&prompt);
        if (TAudioSubsystem* audio = TAudioSubsystem::Of(tree))
            operatorSide->SetAnnouncer(&audio->Announcer());
        tree->Operator = operatorSide.get();
        operatorSide->SetBus(&bus, program.Configuration);
        form = std::make_unique<TFormSetup>(tree);
        operatorSide->ShowSetup = [setup = form.get()] { TFormMainLobrana::BringBack(setup); };
        operatorSide->SetupWindow = form.get();
        operatorSide->ShowHistory = showHistory;
        form->ShowHistory = showHistory;
        form->EditManual = [setup = form.get(), &prompt] {
            TFormHelp::ShowAuthoring(setup, &prompt);
        };
        form->Loaded();
        return true;
    };
    // SIGTERM and SIGINT end the program as "Vypnutí Lobrany" does.
    TQuitSignal quit([&operatorSide] { operatorSide->KonecAplikaceExecute(); });
    if (!quit.IsValid())
        return 1;
    // The announcement stands for the caption "Lobrana běží" by which a running program is
    // found: once the caption says that the program ends, the announcement goes and nothing
    // more is answered, so that a start in the meantime waits for the end instead of asking
    // an ending program to show its windows.
    QObject::connect(operatorSide.get(), &QWidget::windowTitleChanged, &bus,
                     [&bus](const QString& title) {
                         if (title == u"Lobrana se ukončuje..."_s)
                             bus.Withdraw();
                     });
    operatorSide->BeginStart();
    int status = app.exec();
    if (refusedStatus >= 0)
        return refusedStatus;
    operatorSide->ShutdownWork();
    if (camera)
        camera->SaveState();
    history.reset();
    form.reset();
    if (TSetupTree* tree = program.Tree.get()) {
        tree->Operator = nullptr;
        tree->OperatorSink = nullptr;
    }
    camera.reset();
    operatorSide.reset();
    program.Close();
    return status;
}
