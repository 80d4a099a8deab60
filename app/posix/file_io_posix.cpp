#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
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

// The folder of a file name, up to and including its last slash; empty for a
// name in the current folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder the kernel is to open for a file name's folder.
std::string OpenableFolder(const std::string& path) {
  const std::string dir = FolderOf(path);
  return dir.empty() ? std::string(".") : dir;
}

// The kernel gives up on a path after as many links.
constexpr int kMostLinks = 40;

// Where a name leads: the name itself when it is no symbolic link (or
// nothing is there yet, so the file is new), otherwise the end of its chain
// of links, each one's relative target read in the folder of the link that
// holds it. Throws for a chain that ends at nothing (the link's target, or a
// folder on the way to it, is missing) or runs in a circle.
std::string LinkEnd(const std::string& path, TFileOp op) {
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      const int err = errno;
      if (links > 0 && (err == ENOENT || err == ENOTDIR)) FailFile(op, path, TFileFault::DanglingLink, at);
      if (err == ENOENT) return at;
      FailFile(op, path, Reason(err));
    }
    if (!S_ISLNK(st.st_mode)) return at;
    std::vector<char> target(PATH_MAX);
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) FailFile(op, path, Reason(errno));
    if (static_cast<size_t>(n) >= target.size()) FailFile(op, path, Reason(ENAMETOOLONG));
    const std::string to(target.data(), static_cast<size_t>(n));
    at = !to.empty() && to[0] == '/' ? to : FolderOf(at) + to;
  }
  FailFile(op, path, Reason(ELOOP));
}

// The folder takes no new name and no removal: no write permission on it,
// or it is immutable.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM; }

// The user a file belongs to, as the error names him.
std::string OwnerName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "user " + std::to_string(uid);
}

// The file this user may not write: a file of his own is read-only to him,
// anybody else's belongs to its owner.
[[noreturn]] void FailNotWritable(const std::string& file, const struct stat& st) {
  if (st.st_uid == ::geteuid()) FailFile(TFileOp::Create, file, TFileFault::ReadOnly);
  FailFile(TFileOp::Create, file, TFileFault::OwnedByAnother, OwnerName(st.st_uid));
}

// Gives the new file the old one's owner and group; false when this process
// may not (a user in whose groups the file's group is not, or who is not its
// owner).
bool KeepOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Root makes a new file in another user's folder (sudo ./ddsdial in a fresh
// copy): it goes to the folder's owner, since a file of root's there would
// turn each later save of that user into an error. Nothing is lost if the
// system will not: the file is root's then, as before.
void GiveToFolderOwner(int fd, const std::string& file) {
  if (::geteuid() != 0) return;
  struct stat dir {};
  if (::stat(OpenableFolder(file).c_str(), &dir) != 0 || dir.st_uid == 0) return;
  [[maybe_unused]] const int rc = ::fchown(fd, dir.st_uid, dir.st_gid);
}

// The file rewritten where it is, for a folder that takes no temporary file:
// emptied, written and flushed to disk. The caller holds the file's lock and
// has checked that this user may write it; had is what it found there.
void RewriteInPlace(const std::string& file, const struct stat& had, const std::string& bytes) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) FailFile(TFileOp::Create, file, Reason(errno));
  struct stat now {};
  if (::fstat(fd.get(), &now) != 0) FailFile(TFileOp::Create, file, Reason(errno));
  // Another program put a file of its own in its place meanwhile.
  if (now.st_dev != had.st_dev || now.st_ino != had.st_ino) FailFile(TFileOp::Create, file, TFileFault::Held);
  if (::ftruncate(fd.get(), 0) != 0 || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    FailFile(TFileOp::Create, file, Reason(errno));
  }
  if (::close(fd.release()) != 0) FailFile(TFileOp::Create, file, Reason(errno));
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
  const std::string file = LinkEnd(path, TFileOp::Create);
  mode_t mode = 0644;
  std::optional<struct stat> had;
  Fd old(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (old.get() >= 0) {
    struct stat st {};
    if (::fstat(old.get(), &st) != 0) FailFile(TFileOp::Create, file, Reason(errno));
    if (S_ISDIR(st.st_mode)) FailFile(TFileOp::Create, file, TFileFault::Directory);
    // Read-only is a file this user may not write, as the access check says
    // with the effective ids, and, like the read-only attribute that binds
    // Windows' administrators too, a file with no write bit at all, also for
    // root. Checked by hand: the rename below would replace it regardless.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailFile(TFileOp::Create, file, TFileFault::ReadOnly);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EACCES) FailNotWritable(file, st);
      // An immutable file: read-only for root too.
      if (errno == EPERM) FailFile(TFileOp::Create, file, TFileFault::ReadOnly);
      FailFile(TFileOp::Create, file, Reason(errno));
    }
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) FailFile(TFileOp::Create, file, TFileFault::Held);
      FailFile(TFileOp::Create, file, Reason(errno));
    }
    mode = st.st_mode & 07777;
    had = st;
  } else if (errno != ENOENT) {
    if (errno == EISDIR) FailFile(TFileOp::Create, file, TFileFault::Directory);
    FailFile(TFileOp::Create, file, Reason(errno));
  }

  // One fixed name: a kill before the rename leaves this one file, and the
  // next save clears it before it makes its own.
  const std::string tmpPath = file + kTemporarySuffix;
  int error = 0;
  const TLeftover leftover = RemoveLeftover(tmpPath, error);
  // Ours, but the folder will not let it go: no temporary file can be made
  // there either.
  if (leftover == TLeftover::Failed && had && FolderRefuses(error)) return RewriteInPlace(file, *had, bytes);
  RequireNoLeftover(leftover, file, leftover == TLeftover::Failed ? Reason(error) : std::string());
  // O_EXCL fails on anything at the name, a link included, so nothing
  // planted there is ever followed.
  Fd tmp(::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (tmp.get() < 0) {
    const int err = errno;
    if (err == EEXIST) FailFile(TFileOp::Create, file, TFileFault::Held);
    if (FolderRefuses(err)) {
      // A file of the user's own in a folder he may not write into, as the
      // old in-place saves wrote it.
      if (had) return RewriteInPlace(file, *had, bytes);
      FailFile(TFileOp::Create, file, TFileFault::FolderNotWritable, OpenableFolder(file));
    }
    FailFile(TFileOp::Create, file, Reason(err));
  }
  // Held until the rename: another copy of the program removes only a
  // temporary file it can lock, so it never takes this one from under us.
  // One that got in between the open and this lock has removed it, which
  // the check before the rename finds.
  if (::flock(tmp.get(), LOCK_EX | LOCK_NB) != 0) FailFile(TFileOp::Create, file, TFileFault::Held);
  auto drop = [&] {
    if (StillAt(tmpPath, tmp.get())) ::unlink(tmpPath.c_str());
  };
  auto fail = [&](int err) {
    drop();
    FailFile(TFileOp::Create, file, Reason(err));
  };
  if (!WriteAll(tmp.get(), bytes)) fail(errno);
  if (had) {
    // A file whose owner or group this process cannot give the new one (the
    // group-writable file of a group the user is not in) keeps both only
    // where it is.
    if (!KeepOwner(tmp.get(), *had)) {
      drop();
      return RewriteInPlace(file, *had, bytes);
    }
  } else {
    GiveToFolderOwner(tmp.get(), file);
  }
  // After the owner: a change of owner may clear the set-id bits.
  if (::fchmod(tmp.get(), mode) != 0) fail(errno);
  if (::fsync(tmp.get()) != 0) fail(errno);
  if (!StillAt(tmpPath, tmp.get())) FailFile(TFileOp::Create, file, TFileFault::Held);
  if (::rename(tmpPath.c_str(), file.c_str()) != 0) fail(errno);
  if (::close(tmp.release()) != 0) FailFile(TFileOp::Create, file, Reason(errno));
  Fd d(::open(OpenableFolder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

void RemoveLeftoverTemporary(const std::string& path) {
  std::string file;
  try {
    file = LinkEnd(path, TFileOp::Create);
  } catch (const EFileError&) {
    // A link that leads nowhere has nothing beside its end to clear; the
    // first save says what is wrong with it.
    return;
  }
  int error = 0;
  RemoveLeftover(file + kTemporarySuffix, error);
}

}  // namespace app
