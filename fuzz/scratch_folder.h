// A scratch folder for a fuzzer, on a memory file system where there is one
// (the settings save syncs twice, which costs nothing there). It goes when
// the fuzzer ends; one left by a fuzzer that was killed (fork mode stops its
// jobs so) is removed by the next one to start.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::exists("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string prefix = "ddsdial-fuzz-" + name + "-";
    for (const auto& e : fs::directory_iterator(base, ec)) {
      const std::string entry = e.path().filename().string();
      if (entry.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(entry.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
    dir_ = base / (prefix + std::to_string(::getpid()));
    fs::remove_all(dir_, ec);
    if (!fs::create_directories(dir_, ec)) std::abort();
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace fuzzing
