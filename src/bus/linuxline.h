#pragma once

// Line settings of a serial descriptor through the kernel's termios2 interface, which carries any
// speed. Kept apart because its header clashes with <termios.h>.
namespace lobrana::devices::line {

bool MakeRaw(int fd);               // binary line: no echo, no line editing, no translation
int GetSpeed(int fd);               // bits per second, -1 on failure
bool SetSpeed(int fd, int speed);   // any speed, standard or not
bool SetDataBits(int fd, int bits); // 5..8
bool SetParity(int fd, int kind);   // a TParity
bool SetStopBits(int fd, int kind); // a TStopBits
int GetDataBits(int fd);            // -1 on failure
int GetParity(int fd);              // -1 on failure
int GetStopBits(int fd);            // one or two (1.5 reads as two), -1 on failure

} // namespace lobrana::devices::line
