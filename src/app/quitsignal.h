#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// SIGTERM and SIGINT (a service manager's stop, Ctrl+C) as a call on the main thread: the
// handler only writes a byte to a socket pair, and the event loop calls Stop. One per process,
// as signal handlers are; the default handling returns when it goes.
class TQuitSignal {
public:
    explicit TQuitSignal(std::function<void()> stop);
    ~TQuitSignal();
    TQuitSignal(const TQuitSignal&) = delete;
    TQuitSignal& operator=(const TQuitSignal&) = delete;

    // False when the socket pair could not be made: the signals keep their default handling.
    bool IsValid() const { return bool(Notifier); }

private:
    std::function<void()> Stop;
    std::unique_ptr<QSocketNotifier> Notifier;
};
