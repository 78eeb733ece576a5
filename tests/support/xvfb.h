#pragma once

// A private X server for tests of real windows, global keys and screenshots. It picks a free
// display itself (-displayfd), so tests can run in parallel.

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class TXvfb {
public:
    TXvfb() = default;
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    ~TXvfb() { Stop(); }

    // Starts the server with one screen of the given size; false when Xvfb is missing or fails.
    bool Start(const char* screen = "1366x768x24") {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        Pid = ::fork();
        if (Pid < 0)
            return false;
        if (Pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     screen, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        Display = QString::fromLatin1(":" + QByteArray::fromStdString(number));
        return true;
    }
    void Stop() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }

    QString Display;

private:
    pid_t Pid = -1;
};
