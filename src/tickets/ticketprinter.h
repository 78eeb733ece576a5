#pragma once

#include "engine/engineports.h"
#include "tickets/ticketrender.h"

#include <functional>

// The engine's ticket printing: draws and codes a candidate's ticket and hands the print data
// to the print box. A ticket that cannot be coded, or whose code is too long for the print box,
// is not sent: the box is told the reason (its error text) and it goes to the log; so is a
// ticket whose layout has an element that cannot be read. A picture whose file is gone is left
// out and logged; the rest of the ticket prints.
class TTicketPrinter final : public IEngineTickets {
public:
    void RenderTicket(TSetupNode* box, TCandidate* candidate, bool crossedOut) override;
    void RefuseTicket(TSetupNode* box, const QString& error) override;

    // Sends a ticket to the print box (its SendTicket with the data's length, the lines, the
    // mode as the new printer state, and the data).
    std::function<void(TSetupNode* box, const TPrintJob& job)> Deliver;
    // Shows why a ticket could not be printed (the print box's error text).
    std::function<void(TSetupNode* box, const QString& error)> Refuse;

private:
    TFormPrint Form;
};
