/*
 * Computes what a candidate's ticket prints, chiefly the expected call window, which is derived
 * from the recent pace of first calls in the candidate's queue. TicketValuesFor copies the
 * candidate's fields and calls AppointmentWindow. That function reads the queue's candidates, the
 * candidate's arrival and the current time, and formats the result through Clock.
 */
#include "tickets/ticketvalues.h"

#include "engine/candidate.h"
#include "engine/queuenode.h"
#include "store/datetimenumber.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int MinutesPerDay = 24 * 60;
constexpr int RecentCalls = 9;

QString Clock(int minutes) {
    return u"%1:%2"_s.arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString AppointmentWindow(const TCandidate& candidate, const QDateTime& now) {
    const int position = candidate.CurrentPosition();
    if (!candidate.Queue || position < 1)
        return {};
    std::vector<double> calls; // minutes of the day
    for (const TCandidate* c : candidate.Queue->Candidates)
        if (c->FirstCall > 0)
            calls.push_back(c->FirstCall * MinutesPerDay);
    if (calls.size() < 2)
        return {};
    std::sort(calls.begin(), calls.end());
    if (calls.size() > RecentCalls)
        calls.erase(calls.begin(), calls.end() - RecentCalls);
    // This is the mean spacing of the kept calls, floored at 1 minute so that calls made at the
    // same minute still move the window forward.
    const double gap = std::max(1.0, (calls.back() - calls.front()) / double(calls.size() - 1));
    // Not before the ticket's time: now, or the arrival when that is later today.
    double earliest = now.time().msecsSinceStartOfDay() / 60000.0;
    const QDateTime arrival = DateTimeNumber::ToDateTime(candidate.Issued);
    if (arrival.date() == now.date())
        earliest = std::max(earliest, arrival.time().msecsSinceStartOfDay() / 60000.0);
    // Worked example: calls at 600, 610 and 620 give a gap of 10. With position 2 and earliest
    // 500, expected is 640, start is floor(630/5)*5 = 630 and end is ceil(max(650, 645)/5)*5 =
    // 650, which prints "10:30-10:50".
    const double expected = std::max(earliest, calls.back() + position * gap);
    // Rounded down to 5 minutes, but never to a minute before the one the ticket shows.
    const int start = std::max(int(std::floor(std::max(earliest, expected - gap) / 5)) * 5,
                               int(std::floor(earliest)));
    const int end = int(std::ceil(std::max(expected + gap, start + 15.0) / 5)) * 5;
    if (end >= MinutesPerDay)
        return {};
    return Clock(start) + u'-' + Clock(end);
}

TTicketValues TicketValuesFor(const TCandidate& candidate, const QDateTime& now) {
    TTicketValues values;
    values.Number = candidate.Number;
    values.Position = candidate.CurrentPosition();
    values.Arrival = candidate.Issued;
    values.Appointment = AppointmentWindow(candidate, now);
    values.Note = candidate.Note;
    return values;
}
