#pragma once

#include <QString>

#include <cstddef>
#include <sys/types.h>

// The few system calls the V4L2 source makes on a device node, behind one seam so that the
// source can be driven by a fake device in tests.
class TV4l2Device {
public:
    virtual ~TV4l2Device() = default;
    // Opens the node for reading and writing, without blocking.
    virtual bool Open(const QString& path) = 0;
    virtual void Close() = 0;
    // ioctl(2): 0 on success, -1 with errno set.
    virtual int Ioctl(unsigned long request, void* argument) = 0;
    // mmap(2) of a driver buffer; nullptr on failure.
    virtual void* Map(std::size_t length, off_t offset) = 0;
    virtual void Unmap(void* address, std::size_t length) = 0;
    // Waits until a frame can be dequeued; false after the time-out.
    virtual bool WaitReadable(int timeoutMs) = 0;
    // The descriptor to watch for frames; -1 when there is none to watch (the owner then
    // reads frames when told).
    virtual int Descriptor() const = 0;
};

// The real device node.
class TSystemV4l2Device : public TV4l2Device {
public:
    ~TSystemV4l2Device() override { Close(); }
    bool Open(const QString& path) override;
    void Close() override;
    int Ioctl(unsigned long request, void* argument) override;
    void* Map(std::size_t length, off_t offset) override;
    void Unmap(void* address, std::size_t length) override;
    bool WaitReadable(int timeoutMs) override;
    int Descriptor() const override { return Fd; }

private:
    int Fd = -1;
};
