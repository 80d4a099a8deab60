/* Test scaffolding: a null-modem cable between two COM ports of a Wine
 * prefix, made of two pseudo-terminals, for the serial tests that run the
 * real Win32 calls under Wine.
 *
 *   null_modem DOSDEVICES PORT FAR -- COMMAND...
 *
 * links DOSDEVICES/comPORT and DOSDEVICES/comFAR to the slaves of two fresh
 * pseudo-terminals, runs COMMAND, and until it ends copies every byte between
 * the two masters and wires the modem lines as a null-modem cable does (DTR
 * to DSR and DCD, RTS to CTS), through the line files that pty_modem.c
 * answers Wine's modem calls from. The test end controls the cable through
 * files in that directory (DDSDIAL_PTY_STATE): "unplug" pulls COMport out
 * (its master closes, its link goes, Wine sees a hang-up), "plug" puts a new
 * one in. The exit status is COMMAND's. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/wine/pty_lines.h"

struct end {
  int master;
  int slave; /* kept open so the master never sees the slave's last close */
  char link[4096];
  struct pty_lines* lines;
};

static char state_dir[] = "/tmp/ddsdial-null-modem-XXXXXX";
static volatile sig_atomic_t stop_signal = 0;

static void on_signal(int sig) { stop_signal = sig; }

static void die(const char* what) {
  fprintf(stderr, "null_modem: %s: %s\n", what, strerror(errno));
  exit(125);
}

static struct pty_lines* map_lines(int slave) {
  struct stat st;
  if (fstat(slave, &st) != 0) die("fstat");
  int index = (int)((major(st.st_rdev) - 136) * 256 + minor(st.st_rdev));
  char path[4200];
  snprintf(path, sizeof path, "%s/pts%d", state_dir, index);
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, sizeof(struct pty_lines)) != 0) die(path);
  void* m = mmap(NULL, sizeof(struct pty_lines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) die("mmap");
  close(fd);
  return m;
}

static void plug(struct end* e) {
  e->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (e->master < 0 || grantpt(e->master) != 0 || unlockpt(e->master) != 0) die("posix_openpt");
  const char* name = ptsname(e->master);
  if (!name) die("ptsname");
  e->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (e->slave < 0) die(name);
  /* Raw from the start: bytes sent before Wine sets the line up must not be
   * echoed back or cooked. */
  struct termios t;
  if (tcgetattr(e->slave, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(e->slave, TCSANOW, &t);
  }
  int flags = fcntl(e->master, F_GETFL);
  fcntl(e->master, F_SETFL, flags | O_NONBLOCK);
  e->lines = map_lines(e->slave);
  unlink(e->link);
  if (symlink(name, e->link) != 0) die(e->link);
}

static void unplug(struct end* e) {
  if (e->master < 0) return;
  unlink(e->link);
  __atomic_store_n(&e->lines->inputs, 0, __ATOMIC_SEQ_CST);
  munmap(e->lines, sizeof *e->lines);
  e->lines = NULL;
  close(e->slave);
  close(e->master);
  e->master = e->slave = -1;
}

static uint32_t wired_inputs(const struct end* from) {
  if (from->master < 0) return 0;
  uint32_t out = __atomic_load_n(&from->lines->outputs, __ATOMIC_SEQ_CST);
  return ((out & TIOCM_DTR) ? (TIOCM_DSR | TIOCM_CAR) : 0) | ((out & TIOCM_RTS) ? TIOCM_CTS : 0);
}

static void copy(struct end* from, struct end* to) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(from->master, buf, sizeof buf);
    if (n <= 0) return;
    /* Nobody on the other end: the bytes fall off the cable. */
    if (to->master < 0) continue;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to->master, buf + done, (size_t)(n - done));
      if (w < 0 && errno != EINTR && errno != EAGAIN) return;
      if (w > 0) done += w;
    }
  }
}

/* A request is answered before its file goes, so a test that sees the file
 * gone knows the cable is as it asked. */
static void answer_request(const char* name, struct end* e, void (*act)(struct end*)) {
  char path[4200];
  snprintf(path, sizeof path, "%s/%s", state_dir, name);
  if (access(path, F_OK) != 0) return;
  act(e);
  unlink(path);
}

static void plug_if_out(struct end* e) {
  if (e->master < 0) plug(e);
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: null_modem DOSDEVICES PORT FAR -- COMMAND...\n");
    return 125;
  }
  if (!mkdtemp(state_dir)) die("mkdtemp");
  setenv(PTY_STATE_ENV, state_dir, 1);
  setenv("DDSDIAL_PTY_PORT", argv[2], 1);
  setenv("DDSDIAL_PTY_FAR", argv[3], 1);

  struct end ends[2];
  for (int i = 0; i < 2; ++i) {
    snprintf(ends[i].link, sizeof ends[i].link, "%s/com%s", argv[1], argv[2 + i]);
    plug(&ends[i]);
  }

  /* A time-out of CTest ends us with SIGTERM: pass it on, then clean up. */
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);

  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    execvp(argv[5], argv + 5);
    die(argv[5]);
  }

  int status = 0;
  for (;;) {
    struct pollfd pfd[2];
    for (int i = 0; i < 2; ++i) pfd[i] = (struct pollfd){ends[i].master, POLLIN, 0};
    poll(pfd, 2, 2);
    copy(&ends[0], &ends[1]);
    copy(&ends[1], &ends[0]);
    answer_request("unplug", &ends[0], unplug);
    answer_request("plug", &ends[0], plug_if_out);
    for (int i = 0; i < 2; ++i) {
      if (ends[i].master >= 0) __atomic_store_n(&ends[i].lines->inputs, wired_inputs(&ends[1 - i]), __ATOMIC_SEQ_CST);
    }
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) break;
    if (r < 0 && errno != EINTR) die("waitpid");
    if (stop_signal) {
      kill(child, stop_signal);
      waitpid(child, &status, 0);
      break;
    }
  }
  for (int i = 0; i < 2; ++i) unplug(&ends[i]);
  char cmd[4200];
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", state_dir);
  if (system(cmd) != 0) fprintf(stderr, "null_modem: could not remove %s\n", state_dir);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
