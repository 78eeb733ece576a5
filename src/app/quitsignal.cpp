/*
 * Turns SIGTERM and SIGINT into a call of Stop on the event loop: a process-wide handler writes to
 * a socket pair, and a notifier reads it.
 */
#include "app/quitsignal.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(SignalPipe[1], &c, 1);
}

void Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

TQuitSignal::TQuitSignal(std::function<void()> stop) : Stop(std::move(stop)) {
    // A pair that is already open means another instance is alive: this one stays invalid and the
    // signals stay with the first.
    if (SignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return;
    Handle(OnSignal);
    Notifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, [this] {
        char c;
        [[maybe_unused]] auto n = ::read(SignalPipe[0], &c, 1);
        if (Stop)
            Stop();
    });
}

TQuitSignal::~TQuitSignal() {
    if (!Notifier)
        return;
    // Default handling returns before the pair closes, so a late signal finds no handler writing
    // to it.
    Handle(SIG_DFL);
    Notifier.reset();
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    // Reset to -1 so that a later instance can make a new pair.
    SignalPipe[0] = SignalPipe[1] = -1;
}
