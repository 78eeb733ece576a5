/*
 * Thin wrappers over the POSIX calls on one descriptor, Fd, which is -1 whenever no node is open.
 * Open closes any earlier node first. Ioctl and WaitReadable repeat their call when a signal
 * interrupts it.
 */
#include "kamera/v4l2device.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

bool TSystemV4l2Device::Open(const QString& path) {
    Close();
    Fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return Fd >= 0;
}

void TSystemV4l2Device::Close() {
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

int TSystemV4l2Device::Ioctl(unsigned long request, void* argument) {
    int result;
    do
        result = ::ioctl(Fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

void* TSystemV4l2Device::Map(std::size_t length, off_t offset) {
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, offset);
    // MAP_FAILED is turned into nullptr, which is what callers test for.
    return address == MAP_FAILED ? nullptr : address;
}

void TSystemV4l2Device::Unmap(void* address, std::size_t length) {
    ::munmap(address, length);
}

bool TSystemV4l2Device::WaitReadable(int timeoutMs) {
    pollfd p{Fd, POLLIN, 0};
    int result;
    do
        result = ::poll(&p, 1, timeoutMs);
    while (result == -1 && errno == EINTR);
    // Zero means the time-out passed. An error, or events without POLLIN, also count as not
    // readable.
    return result > 0 && (p.revents & POLLIN);
}
