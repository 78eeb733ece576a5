/*
 * Converts between Qt dates and times and the day numbers of the header, counting whole days from
 * kEpoch. Each From function turns invalid input into 0. Each To function turns a NaN or infinite
 * number into midnight at the epoch.
 */
#include "store/datetimenumber.h"

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

namespace DateTimeNumber {

double FromDate(QDate date) {
    return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0;
}

QDate ToDate(double number) {
    if (!std::isfinite(number))
        return kEpoch;
    // floor, not truncation: -0.5 gives 29 December 1899, one day before the epoch.
    return kEpoch.addDays(qint64(std::floor(number)));
}

double FromTime(QTime time) {
    return time.isValid() ? time.msecsSinceStartOfDay() / kMsPerDay : 0.0;
}

QTime ToTime(double number) {
    if (!std::isfinite(number))
        return QTime(0, 0);
    // The fraction always runs forward from the start of the day, also for negative numbers: -0.25
    // gives 0.75, which is 18:00.
    double fraction = number - std::floor(number);
    qint64 ms = qint64(std::llround(fraction * kMsPerDay));
    // A fraction just below 1 can round to a full day of milliseconds. It is held at 23:59:59.999
    // because QTime has no 24:00.
    if (ms >= qint64(kMsPerDay))
        ms = qint64(kMsPerDay) - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

double FromDateTime(const QDateTime& dt) {
    if (!dt.isValid())
        return 0.0;
    return FromDate(dt.date()) + FromTime(dt.time());
}

QDateTime ToDateTime(double number) {
    if (!std::isfinite(number))
        return QDateTime(kEpoch, QTime(0, 0));
    // Round to the millisecond first so that 0.99999999 of a day does not land a day early.
    qint64 totalMs = qint64(std::llround(number * kMsPerDay));
    // Floor division for negative totals: -1 ms gives day -1 and ms 86399999, which is 29 December
    // at 23:59:59.999.
    qint64 days = totalMs >= 0 ? totalMs / qint64(kMsPerDay)
                               : -((-totalMs + qint64(kMsPerDay) - 1) / qint64(kMsPerDay));
    qint64 ms = totalMs - days * qint64(kMsPerDay);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace DateTimeNumber
