/*
 * Registers the ticket designer under the name TSetupTicket so the editor registry can create it
 * for a parent widget.
 */
#include "tickets/designer/ticketpages.h"

#include "tickets/designer/setupticket.h"

void RegisterTicketPages() {
    TEditorClasses::Register(QStringLiteral("TSetupTicket"),
                             [](QWidget* parent) { return new TSetupTicket(parent); });
}
