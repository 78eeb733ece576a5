#pragma once

class QCoreApplication;
class TMessageBus;
class TSetupTree;
class TTicketPrinter;

// Gives the tree the node classes and first-run steps of every subsystem of the program; the
// program message bus (none: not reachable) carries the capture program's messages.
void RegisterSubsystems(TSetupTree& tree, TMessageBus* bus = nullptr);
// The waiting-room screen below the connect node of a server or a stand-alone computer.
void RegisterScreen(TSetupTree& tree);
// The same for the editor pages of the setup window.
void RegisterEditorPages();
// Sends the printer's tickets to the print boxes, and its refusals to their error texts.
void ConnectTicketPrinter(TTicketPrinter& printer);
// Qt's own texts (standard buttons, file dialogs, the edit menus of text fields) in Czech, from
// the system's Qt translations (Debian package qt6-translations-l10n); false when missing.
bool InstallCzechQtTexts(QCoreApplication& app);
