/*
 * Reads and changes a serial descriptor's line settings through the TCGETS2 and TCSETS2 ioctls.
 * Each setter fetches the whole settings block, changes only its own group of flags and writes the
 * block back, so the setters can be called in any order without undoing one another. The getters
 * decode the same flags and return -1 when the fetch fails; a failed fetch in a setter leaves the
 * line untouched.
 */
#include "bus/linuxline.h"

#include "bus/serialport.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace lobrana::devices::line {

namespace {

bool Get(int fd, termios2& t) {
    return ioctl(fd, TCGETS2, &t) == 0;
}
bool Set(int fd, const termios2& t) {
    return ioctl(fd, TCSETS2, &t) == 0;
}

} // namespace

bool MakeRaw(int fd) {
    termios2 t{};
    if (!Get(fd, t))
        return false;
    // Clearing IXON and IXOFF stops the driver from treating flow-control bytes as commands, and
    // clearing ISTRIP and the CR/NL translations lets every byte value through as received.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the line ignore the modem control lines, so open and read do not wait for a
    // carrier; CREAD switches the receiver on.
    t.c_cflag |= CREAD | CLOCAL;
    // With both zero, a read returns at once with whatever has arrived, possibly nothing; the
    // waiting is done with poll in TComThread::ReadBytes.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return Set(fd, t);
}

int GetSpeed(int fd) {
    termios2 t{};
    if (!Get(fd, t))
        return -1;
    return static_cast<int>(t.c_ospeed);
}

bool SetSpeed(int fd, int speed) {
    if (speed <= 0)
        return false;
    termios2 t{};
    if (!Get(fd, t))
        return false;
    // The input speed code sits IBSHIFT bits above the output one; replacing both codes with
    // BOTHER makes the kernel take the numeric c_ispeed and c_ospeed, so a speed such as 256000
    // with no B constant works.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(speed);
    t.c_ospeed = static_cast<speed_t>(speed);
    return Set(fd, t);
}

bool SetDataBits(int fd, int bits) {
    tcflag_t size = 0;
    switch (bits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    termios2 t{};
    if (!Get(fd, t))
        return false;
    // CS5..CS8 are values of the two-bit CSIZE field, not single bits, so the field is cleared
    // before the new value goes in.
    t.c_cflag = (t.c_cflag & ~CSIZE) | size;
    return Set(fd, t);
}

bool SetParity(int fd, int kind) {
    termios2 t{};
    if (!Get(fd, t))
        return false;
    // All three parity flags are cleared first, so that going from mark to even, for example,
    // leaves no CMSPAR behind.
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (kind) {
    case ParityNone:
        break;
    case ParityOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case ParityEven:
        t.c_cflag |= PARENB;
        break;
    // With CMSPAR the parity bit is fixed: PARODD makes it always 1 (mark), and without PARODD it
    // is always 0 (space).
    case ParityMark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case ParitySpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    return Set(fd, t);
}

bool SetStopBits(int fd, int kind) {
    // StopBitsOneAndHalf passes this check and gets the same CSTOPB flag as StopBitsTwo.
    if (kind < int(StopBitsOne) || kind > int(StopBitsTwo))
        return false;
    termios2 t{};
    if (!Get(fd, t))
        return false;
    // The line drivers give 1.5 stop bits for CSTOPB with 5 data bits, as the setting means.
    if (kind == StopBitsOne)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;
    return Set(fd, t);
}

int GetDataBits(int fd) {
    termios2 t{};
    if (!Get(fd, t))
        return -1;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    // CS8 is the only value of the field left, so the default case covers it.
    default:
        return 8;
    }
}

int GetParity(int fd) {
    termios2 t{};
    if (!Get(fd, t))
        return -1;
    // Without PARENB, PARODD and CMSPAR have no effect and are not looked at.
    if (!(t.c_cflag & PARENB))
        return ParityNone;
    const bool odd = t.c_cflag & PARODD;
    if (t.c_cflag & CMSPAR)
        return odd ? ParityMark : ParitySpace;
    return odd ? ParityOdd : ParityEven;
}

int GetStopBits(int fd) {
    termios2 t{};
    if (!Get(fd, t))
        return -1;
    return (t.c_cflag & CSTOPB) ? StopBitsTwo : StopBitsOne;
}

} // namespace lobrana::devices::line
