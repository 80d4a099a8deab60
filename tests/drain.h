// Drain: what a descriptor has to give now, for the tests that look at what
// the program wrote (a pseudo-terminal's master side, a child's pipe).
#pragma once

#include <unistd.h>

#include <string>

namespace testing_support {

// Reads fd until a read gives nothing more: a non-blocking descriptor that
// holds nothing now, or a pipe whose writer has closed it.
inline std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace testing_support
