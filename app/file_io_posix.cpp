#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/file_io.h"
#include "serial/port_namespace.h"

namespace app {
namespace {

std::string Reason(int err) { return std::strerror(err); }

[[noreturn]] void FailOpen(const std::string& path, const std::string& reason) {
  throw EFileError("Cannot open file \"" + path + "\". " + reason);
}

[[noreturn]] void FailCreate(const std::string& path, const std::string& reason) {
  throw EFileError("Cannot create file \"" + path + "\". " + reason);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

const char* const kHeld = "The file is in use by another program";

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

}  // namespace

std::string ExecutablePath() { return ports::ExecutablePath(); }

std::string ProgramDirectory() {
  const std::string dir = ports::SettingsFolder();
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
  if (fd.get() < 0) FailOpen(path, Reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailOpen(path, Reason(errno));
  if (!S_ISREG(st.st_mode)) FailOpen(path, "It is not a regular file");
  // Linux has no share modes; an advisory lock stands in for them, so a
  // program that holds the file for writing keeps us from reading half of it.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) FailOpen(path, errno == EWOULDBLOCK ? kHeld : Reason(errno));
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError("Cannot read file \"" + path + "\". " + Reason(errno));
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
    if (::fstat(old.get(), &st) != 0) FailCreate(path, Reason(errno));
    if (S_ISDIR(st.st_mode)) FailCreate(path, "It is a directory");
    // The read-only attribute of Windows is the missing owner write bit here;
    // checked by hand because the rename below would not care, and root may
    // write anything.
    if ((st.st_mode & S_IWUSR) == 0) FailCreate(path, "Access is denied (the file is read-only)");
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) FailCreate(path, errno == EWOULDBLOCK ? kHeld : Reason(errno));
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    if (errno == EISDIR) FailCreate(path, "It is a directory");
    FailCreate(path, Reason(errno));
  }

  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  Fd tmp(::mkostemp(name.data(), O_CLOEXEC));
  if (tmp.get() < 0) FailCreate(path, Reason(errno));
  std::string tmpPath(name.data());
  auto fail = [&](int err) {
    ::unlink(tmpPath.c_str());
    FailCreate(path, Reason(err));
  };
  if (!WriteAll(tmp.get(), bytes)) fail(errno);
  if (::fchmod(tmp.get(), mode) != 0) fail(errno);
  if (::fsync(tmp.get()) != 0) fail(errno);
  if (::close(tmp.release()) != 0) fail(errno);
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) fail(errno);
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

}  // namespace app
