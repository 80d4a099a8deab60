// Line rates termios has no constant for (14400, 56000, 128000, 256000).
// Kept apart: the kernel's termios2 header cannot share a file with <termios.h>.
#pragma once

namespace comm::posix {
// Sets both directions of fd to baud bits per second; false when refused.
bool SetCustomBaud(int fd, unsigned baud);
}  // namespace comm::posix
