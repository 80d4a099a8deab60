// A pseudo-terminal plugged in as ports/COM7 of a temporary program folder,
// with the Linux comm layer resolving names through that folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "serial/comm_api.h"
#include "serial/linux/comm_linux.h"
#include "serial/linux/port_namespace.h"
#include "serial/main_thread.h"

namespace ptytest {

class PtyPort {
 public:
  PtyPort() {
    char tmpl[] = "/tmp/ddsdial-pty-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    std::filesystem::create_directory(dir_ + "/ports");
    Plug();
    ns_ = std::make_unique<ports::PortNamespace>(dir_);
    api_ = std::make_unique<comm::LinuxCommApi>(*ns_);
  }
  ~PtyPort() {
    CloseMaster();
    std::filesystem::remove_all(dir_);
  }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  comm::ICommApi& Api() { return *api_; }
  comm::LinuxCommApi& Linux() { return *api_; }
  const std::string& Dir() const { return dir_; }
  const std::string& SlavePath() const { return slave_; }
  int Master() const { return master_; }
  // A new pseudo-terminal as ports/COM7, as a replug gives a new device.
  void Plug() {
    CloseMaster();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    slave_ = ::ptsname(master_);
    std::filesystem::remove(dir_ + "/ports/COM7");
    std::filesystem::create_symlink(slave_, dir_ + "/ports/COM7");
  }
  // The generator side going away, as an unplug does.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Send(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  // What arrived on the generator side within a short while, up to n bytes.
  std::string Receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

 private:
  std::string dir_;
  int master_ = -1;
  std::string slave_;
  std::unique_ptr<ports::PortNamespace> ns_;
  std::unique_ptr<comm::LinuxCommApi> api_;
};

// Serves the GUI thread until pred holds; false after 5 s.
inline bool Eventually(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (comm::WaitServing(pred, std::chrono::milliseconds(2))) return true;
  }
  return false;
}

}  // namespace ptytest
