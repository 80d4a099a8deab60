/* Test scaffolding: modem lines for pseudo-terminals, preloaded into Wine.
 *
 * A pseudo-terminal has no modem lines, so every TIOCMGET/TIOCMSET Wine makes
 * on one fails, and with it GetCommModemStatus, EscapeCommFunction and
 * WaitCommEvent (Wine gives up the wait when it cannot read the lines). This
 * library answers those calls for pseudo-terminal slaves and passes every
 * other ioctl through. The lines live in a small shared file per terminal,
 * <DDSDIAL_PTY_STATE>/pts<N>: the word our side drives (DTR, RTS) and the
 * word the far side drives (CTS, DSR, DCD, RI), so the null-modem harness
 * (null_modem.c) can wire one terminal's outputs to another's inputs. Without
 * that variable the lines are kept in this process only.
 *
 * A terminal whose master has gone (the harness "unplugs" it) fails the calls
 * with EIO, the way a removed USB adapter does.
 *
 * 32-bit glibc with 64-bit time routes ioctl through __ioctl_time64, which is
 * what 32-bit Wine calls; both names are provided. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/wine/pty_lines.h"

typedef int (*ioctl_fn)(int, unsigned long, ...);

static struct pty_lines local_lines[PTY_LINES_MAX];

/* The slaves of Unix 98 pseudo-terminals: majors 136 to 143. */
static int pts_index(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return -1;
  unsigned maj = major(st.st_rdev);
  if (maj < 136 || maj > 143) return -1;
  int index = (int)((maj - 136) * 256 + minor(st.st_rdev));
  return index < PTY_LINES_MAX ? index : -1;
}

static struct pty_lines* lines_of(int index) {
  static struct pty_lines* mapped[PTY_LINES_MAX];
  const char* dir = getenv(PTY_STATE_ENV);
  if (!dir || !*dir) return &local_lines[index];
  if (mapped[index]) return mapped[index];
  char path[4096];
  snprintf(path, sizeof path, "%s/pts%d", dir, index);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return &local_lines[index];
  struct pty_lines* p = NULL;
  if (ftruncate(fd, sizeof *p) == 0) {
    void* m = mmap(NULL, sizeof *p, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) p = m;
  }
  close(fd);
  if (!p) return &local_lines[index];
  /* Two threads may map it at once; either mapping is the same file. */
  mapped[index] = p;
  return p;
}

static int hung_up(int fd) {
  struct pollfd pfd = {fd, 0, 0};
  return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP);
}

/* 1 when the call was answered here (result in *ret), 0 to pass it on. */
static int answer(int fd, unsigned long request, void* arg, int* ret) {
  if (request != TIOCMGET && request != TIOCMSET && request != TIOCMBIS && request != TIOCMBIC) return 0;
  int index = pts_index(fd);
  if (index < 0) return 0;
  if (hung_up(fd)) {
    errno = EIO;
    *ret = -1;
    return 1;
  }
  if (!arg) {
    errno = EFAULT;
    *ret = -1;
    return 1;
  }
  struct pty_lines* l = lines_of(index);
  int bits = *(int*)arg & PTY_OUTPUT_LINES;
  switch (request) {
    case TIOCMGET:
      *(int*)arg = (int)((__atomic_load_n(&l->outputs, __ATOMIC_SEQ_CST) & PTY_OUTPUT_LINES) |
                         (__atomic_load_n(&l->inputs, __ATOMIC_SEQ_CST) & PTY_INPUT_LINES));
      break;
    case TIOCMSET:
      __atomic_store_n(&l->outputs, (uint32_t)bits, __ATOMIC_SEQ_CST);
      break;
    case TIOCMBIS:
      __atomic_or_fetch(&l->outputs, (uint32_t)bits, __ATOMIC_SEQ_CST);
      break;
    case TIOCMBIC:
      __atomic_and_fetch(&l->outputs, ~(uint32_t)bits, __ATOMIC_SEQ_CST);
      break;
  }
  *ret = 0;
  return 1;
}

#define FORWARD(name)                                    \
  int name(int fd, unsigned long request, ...) {         \
    static ioctl_fn next;                                \
    va_list ap;                                          \
    va_start(ap, request);                               \
    void* arg = va_arg(ap, void*);                       \
    va_end(ap);                                          \
    int ret;                                             \
    if (answer(fd, request, arg, &ret)) return ret;      \
    if (!next) next = (ioctl_fn)dlsym(RTLD_NEXT, #name); \
    if (!next) {                                         \
      errno = ENOSYS;                                    \
      return -1;                                         \
    }                                                    \
    return next(fd, request, arg);                       \
  }

FORWARD(ioctl)
#if defined(__i386__)
FORWARD(__ioctl_time64)
#endif
