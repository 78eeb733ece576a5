/*
 * Keeps one replaceable clock for the process in a function-local static; Now calls it when set,
 * else reads the system time, and NowNumber converts that result.
 */
#include "engine/datetime.h"

namespace {

std::function<QDateTime()>& ClockSource() {
    static std::function<QDateTime()> source;
    return source;
}

} // namespace

namespace TClock {

QDateTime Now() {
    auto& source = ClockSource();
    return source ? source() : QDateTime::currentDateTime();
}

double NowNumber() {
    return DateTimeNumber::FromDateTime(Now());
}

void SetSource(std::function<QDateTime()> source) {
    ClockSource() = std::move(source);
}

} // namespace TClock
