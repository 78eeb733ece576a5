#pragma once

#include "store/datetimenumber.h"

#include <QDateTime>

#include <functional>

// The engine's clock. Everything that needs "now" asks here, so tests can set the time.
namespace TClock {

QDateTime Now();
double NowNumber();
// Replaces the clock; an empty function restores the system clock.
void SetSource(std::function<QDateTime()> source);

} // namespace TClock
