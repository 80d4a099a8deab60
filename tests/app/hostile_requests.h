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
      {"set -1\n", "refused\n"},                     // a sign
      {"set 123456789\n", "refused\n"},              // nine digits
      {"set \n", "refused\n"},                       // no digits
      {"set 7050000\r\n", "refused\n"},              // a CR before the LF
      {"hello\n", "refused\n"},                      // no request of the channel's
      {"set " + std::string(1024, '1') + "\n", ""},  // longer than a request can be
  };
}

}  // namespace testing_support
