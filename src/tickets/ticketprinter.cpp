/*
 * Implements the engine's ticket interface by building a print job and passing it to the Deliver
 * or Refuse callback, logging every problem along the way. Both callbacks are optional: they are
 * skipped when unset or when the box is null.
 */
#include "tickets/ticketprinter.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/setupnode.h"

void TTicketPrinter::RenderTicket(TSetupNode* box, TCandidate* candidate, bool crossedOut) {
    const TPrintJob job = MakeTicketPrintJob(Form, candidate, crossedOut, TClock::Now());
    // A null candidate gives a blank ticket, which is logged as number -1.
    const int number = candidate ? candidate->Number : -1;
    if (!job.Error.isEmpty()) {
        qWarning("Lobrana: ticket %d for %s not sent: %s", number,
                 qPrintable(box ? box->Caption : QString()), qPrintable(job.Error));
        for (const QString& problem : job.Problems)
            qWarning("Lobrana: ticket %d: %s", number, qPrintable(problem));
        if (Refuse && box)
            Refuse(box, job.Error);
        return;
    }
    for (const QString& problem : job.Problems)
        qWarning("Lobrana: ticket %d printed without an element: %s", number, qPrintable(problem));
    if (Deliver && box)
        Deliver(box, job);
}

void TTicketPrinter::RefuseTicket(TSetupNode* box, const QString& error) {
    if (Refuse && box)
        Refuse(box, error);
}
