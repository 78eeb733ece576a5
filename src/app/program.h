#pragma once

#include "app/instancelock.h"
#include "link/messagebus.h"

#include <QString>
#include <QStringList>

#include <memory>

class IUserPrompt;
class TSetupTree;
class TTicketPrinter;

// The composition root: the one place that puts the program together. Both programs build it,
// and neither names a window here: the desktop adds its windows and setup pages on top, the
// server its signal handling and journal.

// Gives the tree every subsystem of the program and the ports between them and the engine, in
// the order they depend on each other. The bus (none: not reachable) carries the capture
// program's messages; the prompt (none: every question declined) answers the engine's
// questions.
void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus = nullptr,
                        IUserPrompt* prompt = nullptr);
// The waiting-room screen below the connect node of a server or a stand-alone computer.
void RegisterScreen(TSetupTree& tree);
// Sends the printer's tickets to the print boxes, and its refusals to their error texts.
void ConnectTicketPrinter(TTicketPrinter& printer);

// The first argument that is not an option names the configuration.
QString ConfigurationArgument(const QStringList& args);

// The engine of one configuration with everything it reaches: the program message bus, the lock
// that allows one engine per configuration, and the setup tree with its subsystems.
class TProgram {
public:
    // Selects the configuration (empty: the default one) and makes the program folder ready.
    explicit TProgram(const QString& configuration);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Builds the setup tree with every subsystem; it runs once started (Start, or the setup
    // window's Loaded). The prompt, which must outlive the tree, answers the engine's questions.
    TSetupTree& Build(IUserPrompt& prompt);
    // The engine goes: the tree is freed. The lock is kept until the program object goes.
    void Close();

    const QString Configuration;
    // This process's endpoint on the program message bus: other programs of this computer (the
    // capture program, a second start) reach this one through it.
    TMessageBus Bus;
    // Declared before the tree: held until the engine has gone.
    TInstanceLock Lock;
    std::unique_ptr<TSetupTree> Tree;
};
