#pragma once

#include "tickets/ticketelements.h"

#include <QDateTime>

class TCandidate;

// "Termín": when the candidate can expect to be called, as "h:mm-h:mm". The pace is the mean
// gap between the first calls of the queue's last (up to nine) called candidates; the window
// is centred on the last call plus one gap per candidate ahead and the candidate's own, one
// gap either side, rounded outwards to 5 minutes and at least 15 minutes wide. It never starts
// before the ticket's time (`now`, or the arrival when later): the start is then that minute.
// Empty (the ticket prints no window) while fewer than two candidates were called today, for
// a candidate that is not waiting, or when the window would run past midnight.
QString AppointmentWindow(const TCandidate& candidate, const QDateTime& now);

// What the candidate's ticket prints: number, position, arrival, the window and the note.
TTicketValues TicketValuesFor(const TCandidate& candidate, const QDateTime& now);
