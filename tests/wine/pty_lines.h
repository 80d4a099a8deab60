/* The modem lines of one pseudo-terminal as pty_modem.c and null_modem.c
 * share them: a file of two words in the directory DDSDIAL_PTY_STATE. */
#ifndef DDSDIAL_TESTS_WINE_PTY_LINES_H
#define DDSDIAL_TESTS_WINE_PTY_LINES_H

#include <stdint.h>
#include <sys/ioctl.h>

#define PTY_STATE_ENV "DDSDIAL_PTY_STATE"
#define PTY_LINES_MAX 2048

/* What the terminal's own side drives, and what the far side drives. */
#define PTY_OUTPUT_LINES (TIOCM_DTR | TIOCM_RTS)
#define PTY_INPUT_LINES (TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG)

struct pty_lines {
  uint32_t outputs;
  uint32_t inputs;
};

#endif
