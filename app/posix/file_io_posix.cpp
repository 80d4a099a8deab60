#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/file_errors.h"
#include "app/file_io.h"
#include "app/posix/unique_fd.h"
#include "serial/linux/port_namespace.h"

namespace app {
namespace {

std::string Reason(int err) { return std::strerror(err); }

using Fd = app::UniqueFd;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// True while the name still leads to the file open as fd.
bool StillAt(const std::string& name, int fd) {
  struct stat atName {};
  struct stat opened {};
  return ::lstat(name.c_str(), &atName) == 0 && ::fstat(fd, &opened) == 0 && atName.st_dev == opened.st_dev &&
         atName.st_ino == opened.st_ino;
}

// A leftover is ours when it is a regular file of this user that no save
// holds locked. Anything else at the name is not touched.
TLeftover RemoveLeftover(const std::string& tmpPath, int& error) {
  struct stat st {};
  if (::lstat(tmpPath.c_str(), &st) != 0) return errno == ENOENT ? TLeftover::None : TLeftover::NotOurs;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return TLeftover::NotOurs;
  Fd fd(::open(tmpPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? TLeftover::None : TLeftover::NotOurs;
  if (!StillAt(tmpPath, fd.get())) return TLeftover::NotOurs;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return TLeftover::InUse;
  // Locked and still at the name: no save of ours can be writing it now.
  if (!StillAt(tmpPath, fd.get())) return TLeftover::InUse;
  if (::unlink(tmpPath.c_str()) != 0) {
    error = errno;
    return error == ENOENT ? TLeftover::None : TLeftover::Failed;
  }
  return TLeftover::Removed;
}

}  // namespace

std::string ExecutablePath() { return ports::ExecutablePath(); }

std::string SettingsFolder() {
  std::string dir = ports::SettingsFolder();
  // An installed copy's folder under ~/.config is made at its first start;
  // should that fail, creating settings.ini in it says so with the path.
  ports::MakeSettingsFolder(dir);
  return dir;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ReadWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) FailFile(TFileOp::Open, path, Reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailFile(TFileOp::Open, path, Reason(errno));
  if (!S_ISREG(st.st_mode)) FailFile(TFileOp::Open, path, TFileFault::NotRegular);
  // Linux has no share modes; an advisory lock stands in for them, so a
  // program that holds the file for writing keeps us from reading half of it.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) FailFile(TFileOp::Open, path, TFileFault::Held);
    FailFile(TFileOp::Open, path, Reason(errno));
  };
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFile(TFileOp::Read, path, Reason(errno));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
  mode_t mode = 0644;
  Fd old(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (old.get() >= 0) {
    struct stat st {};
    if (::fstat(old.get(), &st) != 0) FailFile(TFileOp::Create, path, Reason(errno));
    if (S_ISDIR(st.st_mode)) FailFile(TFileOp::Create, path, TFileFault::Directory);
    // Read-only is a file this user may not write, as the access check says
    // with the effective ids, and, like the read-only attribute that binds
    // Windows' administrators too, a file with no write bit at all, also for
    // root. Checked by hand: the rename below would replace it regardless.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailFile(TFileOp::Create, path, TFileFault::ReadOnly);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EACCES || errno == EPERM) FailFile(TFileOp::Create, path, TFileFault::ReadOnly);
      FailFile(TFileOp::Create, path, Reason(errno));
    }
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) FailFile(TFileOp::Create, path, TFileFault::Held);
      FailFile(TFileOp::Create, path, Reason(errno));
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    if (errno == EISDIR) FailFile(TFileOp::Create, path, TFileFault::Directory);
    FailFile(TFileOp::Create, path, Reason(errno));
  }

  // One fixed name: a kill before the rename leaves this one file, and the
  // next save clears it before it makes its own.
  const std::string tmpPath = path + kTemporarySuffix;
  int error = 0;
  const TLeftover leftover = RemoveLeftover(tmpPath, error);
  RequireNoLeftover(leftover, path, leftover == TLeftover::Failed ? Reason(error) : std::string());
  // O_EXCL fails on anything at the name, a link included, so nothing
  // planted there is ever followed.
  Fd tmp(::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (tmp.get() < 0) {
    if (errno == EEXIST) FailFile(TFileOp::Create, path, TFileFault::Held);
    FailFile(TFileOp::Create, path, Reason(errno));
  }
  // Held until the rename: another copy of the program removes only a
  // temporary file it can lock, so it never takes this one from under us.
  // One that got in between the open and this lock has removed it, which
  // the check before the rename finds.
  if (::flock(tmp.get(), LOCK_EX | LOCK_NB) != 0) FailFile(TFileOp::Create, path, TFileFault::Held);
  auto fail = [&](int err) {
    if (StillAt(tmpPath, tmp.get())) ::unlink(tmpPath.c_str());
    FailFile(TFileOp::Create, path, Reason(err));
  };
  if (!WriteAll(tmp.get(), bytes)) fail(errno);
  if (::fchmod(tmp.get(), mode) != 0) fail(errno);
  if (::fsync(tmp.get()) != 0) fail(errno);
  if (!StillAt(tmpPath, tmp.get())) FailFile(TFileOp::Create, path, TFileFault::Held);
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) fail(errno);
  if (::close(tmp.release()) != 0) FailFile(TFileOp::Create, path, Reason(errno));
  auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

void RemoveLeftoverTemporary(const std::string& path) {
  int error = 0;
  RemoveLeftover(path + kTemporarySuffix, error);
}

}  // namespace app
