#pragma once

#include "history/historydb.h"

#include <QDate>
#include <QList>

#include <array>
#include <vector>

// What the overview shows of a range of days: arrivals per hour, the median and 90th-percentile
// wait per hour of arrival, the final counts, the busiest hours, and the arrivals per hour of the
// same range in each of the previous weeks, averaged.
struct THistoryOverview {
    static constexpr int Hours = 24;
    // The range: one day, the Monday-to-Sunday week or the calendar month around a date.
    enum Periods { Day, Week, Month };
    static std::pair<QDate, QDate> Range(QDate date, int period);
    // How many earlier weeks the comparison averages.
    static constexpr int ComparedWeeks = 4;

    std::array<int, Hours> Arrivals{};
    // Minutes; -1 for an hour with nobody called.
    std::array<int, Hours> MedianWait{};
    std::array<int, Hours> P90Wait{};
    // The average arrivals of the same range 1..4 weeks earlier.
    std::array<double, Hours> Compared{};
    int Total = 0;
    int Served = 0;
    int NotCome = 0;
    int Removed = 0;
    // Up to three hours with the most arrivals, the busiest first.
    QList<int> BusiestHours;
    // The hours worth showing: every hour with data, and at least 7-17.
    int FirstHour = 7;
    int LastHour = 17;

    // rows: the range's rows; earlier: the rows of the same range 1..ComparedWeeks weeks before.
    static THistoryOverview Of(const std::vector<THistoryRow>& rows,
                               const std::vector<THistoryRow>& earlier);
};
