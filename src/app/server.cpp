/*
 * Runs the headless program from start to end. It makes an offscreen Qt Gui application and the
 * journal log, then a TProgram that takes the lock, registers on the bus and builds the tree. A
 * basic operator reports into the event log, and a quit signal shuts the tree down and ends the
 * loop.
 */
#include "app/server.h"

#include "app/basicoperator.h"
#include "app/eventlog.h"
#include "app/program.h"
#include "app/quitsignal.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

int RunServer(int& argc, char** argv) {
    // Must be set before QGuiApplication is constructed, which picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app.setApplicationName(u"Lobrana"_s);
    InstallJournalLog();
    TLogPrompt prompt; // outlives the engine that asks it
    TProgram program(ConfigurationArgument(app.arguments()));
    // A refusal returns before the bus is registered or the tree is built.
    if (!program.Lock.Acquire()) {
        qCritical("%s", qPrintable(program.Lock.Refusal()));
        return 1;
    }
    // The capture program of a local camera is reached over the program message bus.
    program.Bus.Register();
    TSetupTree& tree = program.Build(prompt);
    TBasicOperator operatorSide(&tree.ConnectNode);
    tree.Operator = &operatorSide;
    TEventLog events(tree);
    operatorSide.Report = [&events](const QString& kind, const QString& text, bool warning) {
        events.Log(kind, text, warning);
    };
    TQuitSignal quit([&tree] {
        tree.Shutdown();
        QCoreApplication::quit();
    });
    if (!quit.IsValid())
        return 1;
    qInfo("Lobrana: started %s, program folder %s", qPrintable(TSetupTree::VersionText()),
          qPrintable(ProgramFolder()));
    tree.Start();
    const int status = QCoreApplication::exec();
    // The loop can end by other means than the signal, so the tree is shut down here too.
    tree.Shutdown();
    // The tree belongs to program, which outlives operatorSide; clearing the pointer keeps the
    // tree from holding a destroyed operator.
    tree.Operator = nullptr;
    qInfo("Lobrana: stopped");
    return status;
}
