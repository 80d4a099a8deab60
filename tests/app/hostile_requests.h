// Requests the scripts' channel refuses or drops without a change, whichever
// transport carries them: the window's tests on each platform send them all.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct THostileRequest {
  std::string bytes;
  std::string answer;  // empty: dropped without one
};

inline std::vector<THostileRequest> HostileRequests() {
  return {
      {"set -1\n", "refused\n"},
      {"set 123456789\n", "refused\n"},
      {"set \n", "refused\n"},
      {"set 7050000\r\n", "refused\n"},
      {"hello\n", "refused\n"},
      {"set " + std::string(1024, '1') + "\n", ""},
  };
}

}  // namespace testing_support
