/*
 * Summarizes history rows for a report. It counts rows by final state, counts arrivals and takes
 * wait percentiles per hour of arrival, and averages earlier rows per hour for comparison. It also
 * finds the three busiest hours and the span of hours with any activity. Range gives the dates of
 * the day, week or month around a date.
 */
#include "history/historyoverview.h"

#include "engine/candidate.h"

#include <algorithm>

namespace {

// The nearest-rank percentile of sorted values.
int Percentile(const std::vector<int>& sorted, int percent) {
    if (sorted.empty())
        return -1;
    // The rank is ceil(percent·n/100), clamped to 1..n. For 10 values the 90th percentile is the
    // 9th value; for 5 values the 50th is the 3rd.
    const size_t rank = size_t((percent * sorted.size() + 99) / 100);
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

int HourOf(const THistoryRow& row) {
    return row.Trace.Arrival.isValid() ? row.Trace.Arrival.hour() : -1;
}

} // namespace

std::pair<QDate, QDate> THistoryOverview::Range(QDate date, int period) {
    switch (period) {
    case Week: {
        // dayOfWeek is 1 for Monday, so the week runs Monday to Sunday.
        const QDate monday = date.addDays(1 - date.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case Month: {
        const QDate first(date.year(), date.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    default:
        return {date, date};
    }
}

THistoryOverview THistoryOverview::Of(const std::vector<THistoryRow>& rows,
                                      const std::vector<THistoryRow>& earlier) {
    THistoryOverview o;
    std::array<std::vector<int>, Hours> waits;
    for (const THistoryRow& row : rows) {
        ++o.Total;
        if (row.Trace.State == TCandidate::Done)
            ++o.Served;
        else if (row.Trace.State == TCandidate::NotCame)
            ++o.NotCome;
        else if (row.Trace.State == TCandidateTrace::Removed)
            ++o.Removed;
        const int hour = HourOf(row);
        // Rows without an arrival time count in the totals only.
        if (hour < 0)
            continue;
        ++o.Arrivals[size_t(hour)];
        if (const int wait = row.WaitMinutes(); wait >= 0)
            waits[size_t(hour)].push_back(wait);
    }
    for (int h = 0; h < Hours; ++h) {
        std::vector<int>& w = waits[size_t(h)];
        std::sort(w.begin(), w.end());
        o.MedianWait[size_t(h)] = Percentile(w, 50);
        o.P90Wait[size_t(h)] = Percentile(w, 90);
    }
    for (const THistoryRow& row : earlier)
        if (const int hour = HourOf(row); hour >= 0)
            o.Compared[size_t(hour)] += 1.0 / ComparedWeeks;

    std::vector<int> order(Hours);
    for (int h = 0; h < Hours; ++h)
        order[size_t(h)] = h;
    // The stable sort keeps equal counts in hour order, so ties go to the earlier hour. Hours with
    // no arrivals are never listed.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return o.Arrivals[size_t(a)] > o.Arrivals[size_t(b)]; });
    for (int i = 0; i < 3 && o.Arrivals[size_t(order[size_t(i)])] > 0; ++i)
        o.BusiestHours << order[size_t(i)];

    for (int h = 0; h < Hours; ++h)
        if (o.Arrivals[size_t(h)] > 0 || o.Compared[size_t(h)] > 0) {
            o.FirstHour = std::min(o.FirstHour, h);
            o.LastHour = std::max(o.LastHour, h);
        }
    return o;
}
