// A scratch program folder that disappears with the test, and the two ways
// another program gets in the way of the settings file: it holds the file
// open, or the file is read-only.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

class TestDir {
 public:
  TestDir() {
    std::random_device rd;
    for (;;) {
      auto dir = std::filesystem::temp_directory_path() / ("ddsdial-test-" + std::to_string(rd()));
      if (std::filesystem::create_directory(dir)) {
        path_ = dir.string() + static_cast<char>(std::filesystem::path::preferred_separator);
        break;
      }
    }
  }
  ~TestDir() {
    std::error_code ec;
    // Put write bits back so a read-only fixture can be removed.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  // Ends with the system's path separator, as the program directory does.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};

// What a settings text holds for key: " 3.   .   " for "F" in
// "COM=COM7\r\nF= 3.   .   \r\n"; nothing when it has no such line.
inline std::optional<std::string> SettingsValue(const std::string& text, const std::string& key) {
  const std::string head = key + "=";
  size_t at = 0;
  if (text.compare(0, head.size(), head) != 0) {
    at = text.find("\r\n" + head);
    if (at == std::string::npos) return std::nullopt;
    at += 2;
  }
  at += head.size();
  return text.substr(at, text.find("\r\n", at) - at);
}

// The read-only attribute on Windows, the missing write bits elsewhere.
inline bool SetReadOnly(const std::string& path, bool readOnly) {
#ifdef _WIN32
  DWORD attr = ::GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return false;
  attr = readOnly ? (attr | FILE_ATTRIBUTE_READONLY) : (attr & ~DWORD{FILE_ATTRIBUTE_READONLY});
  return ::SetFileAttributesA(path.c_str(), attr) != 0;
#else
  return ::chmod(path.c_str(), readOnly ? 0444 : 0644) == 0;
#endif
}

// Another program that has the file open for writing and shares it with
// nobody: no share mode on Windows, an exclusive lock elsewhere.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path) {
#ifdef _WIN32
    h_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    held_ = h_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
  }
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool held() const { return held_; }
  void Release() {
#ifdef _WIN32
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
    held_ = false;
  }

 private:
#ifdef _WIN32
  HANDLE h_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

#ifndef _WIN32
// The user nobody, whom the tests become to see what a user without rights
// sees; the usual ids of Debian's "nobody" and "nogroup".
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Runs body in a child process that has dropped from root to nobody, and
// gives body's result (0 for what the test wants). -1 when this process is
// not root, or the child could not become nobody. Only for a single-threaded
// test process: the child only calls what body calls.
inline int RunAsNobody(const std::function<int()>& body) {
  if (::geteuid() != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
    int rc = 254;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

// What RunWhereFolderIsUnwritable gives when root cannot become nobody (the
// test cannot be made, and skips), and when the folder could not be made
// unwritable (the test fails).
inline constexpr int kCannotBecomeNobody = -1;
inline constexpr int kFolderStaysWritable = -2;

// Runs body as a user who may not write into dir, and gives body's result
// (0 for what the test wants). Root may write anywhere, so for root that user
// is nobody, in a child process, and the files of dir named in nobodysFiles
// become nobody's first (he is to read them, as their owner would). Any other
// user runs body himself while dir's write bits are taken away.
inline int RunWhereFolderIsUnwritable(const TestDir& dir, const std::vector<std::string>& nobodysFiles,
                                      const std::function<int()>& body) {
  if (::geteuid() == 0) {
    for (const std::string& name : nobodysFiles) {
      if (::chown(dir.File(name).c_str(), kNobody, kNogroup) != 0) return kFolderStaysWritable;
    }
    return RunAsNobody(body);
  }
  if (::chmod(dir.path().c_str(), 0555) != 0) return kFolderStaysWritable;
  const int rc = body();
  ::chmod(dir.path().c_str(), 0755);
  return rc;
}
#endif

}  // namespace testing_support
