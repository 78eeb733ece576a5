#pragma once

class TSetupTree;
class TTicketPrinter;

// Gives the tree the node classes and first-run steps of every subsystem of the program.
void RegisterSubsystems(TSetupTree& tree);
// The same for the editor pages of the setup window.
void RegisterEditorPages();
// Sends the printer's tickets to the print boxes, and its refusals to their error texts.
void ConnectTicketPrinter(TTicketPrinter& printer);
