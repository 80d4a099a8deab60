// A scratch folder for a fuzzer, on a memory file system where there is one
// (the settings save syncs twice, which costs nothing there). It goes when
// the fuzzer ends; one left by a fuzzer that was killed (fork mode stops its
// jobs so) is removed by the next one to start.
//
// A folder belongs to the process that holds the lock on its lock file: the
// kernel lets go of the lock when the process ends, however it ends, so a
// folder whose lock can be taken has no owner left. A process number would
// not say so: the number of a killed fuzzer comes back as another process,
// and a folder named after it was taken from a fuzzer still writing in it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

class ScratchFolder {
 public:
  // base: where the folders go; empty: /dev/shm, or the temporary folder
  // where there is none.
  explicit ScratchFolder(const std::string& name, std::filesystem::path base = {}) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (base.empty()) base = fs::exists("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string prefix = "ddsdial-fuzz-" + name + "-";
    RemoveUnowned(base, prefix);
    // A cleaner may take the lock between the folder's making and ours, and
    // remove the folder: then the lock we get is on a file that has gone, and
    // we start again.
    for (int tries = 0; lock_ < 0; ++tries) {
      if (tries == 100) std::abort();
      std::string tmpl = (base / (prefix + "XXXXXX")).string();
      if (!::mkdtemp(tmpl.data())) std::abort();
      const fs::path dir = tmpl;
      const int fd = ::open(LockFile(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) {
        fs::remove_all(dir, ec);
        continue;
      }
      struct stat held {
      }, there{};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(LockFile(dir).c_str(), &there) == 0 &&
          held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
        dir_ = dir;
        lock_ = fd;
      } else {
        ::close(fd);
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ::close(lock_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // The file whose lock says a folder is in use.
  static std::filesystem::path LockFile(const std::filesystem::path& dir) { return dir / ".owner"; }

 private:
  // Removes every folder of prefix in base whose lock nobody holds, holding
  // it while the folder goes. A folder without a lock file is left alone: its
  // maker may be about to lock it.
  static void RemoveUnowned(const std::filesystem::path& base, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec)) {
      if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
      const int fd = ::open(LockFile(e.path()).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(e.path(), ec);
      ::close(fd);
    }
  }

  std::filesystem::path dir_;
  int lock_ = -1;
};

}  // namespace fuzzing
