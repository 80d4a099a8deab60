// The resident memory of a process, as the kernel counts it, for tests that
// report how a long run treats the heap.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace testing_support {

// VmRSS of /proc/<pid>/status in kB (pid 0: this process); -1 when unknown.
inline long ResidentKilobytes(pid_t pid = 0) {
  std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace testing_support
