/*
 * Gives the bus master a process-wide monotonic millisecond clock behind the IMillisecondClock
 * interface.
 */
#include "bus/busclock.h"

#include <chrono>

namespace lobrana::devices {

qint64 TMonotonicClock::NowMs() const {
    using namespace std::chrono;
    static_assert(steady_clock::is_steady);
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TMonotonicClock* TMonotonicClock::Instance() {
    // Constructed once, on first use.
    static TMonotonicClock clock;
    return &clock;
}

} // namespace lobrana::devices
