#pragma once

#include <QtGlobal>

namespace lobrana::devices {

// The bus master's millisecond clock; tests drive their own. Only differences of its readings
// count, so it must never step.
class IMillisecondClock {
public:
    virtual ~IMillisecondClock() = default;
    virtual qint64 NowMs() const = 0;
};

// Milliseconds of the system's monotonic clock: setting the time of day (by hand or NTP) does not
// move it, so resends and polls keep their pace across a clock step.
class TMonotonicClock final : public IMillisecondClock {
public:
    qint64 NowMs() const override;
    static TMonotonicClock* Instance();
};

} // namespace lobrana::devices
