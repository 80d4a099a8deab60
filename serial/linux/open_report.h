// Why a port that is there could not be opened, on standard error.
//
// The window only shows "Status COM port..." for a port it cannot open, which
// on Linux is nearly always one of two things a user can mend: no permission
// (the dialout group), or another program holding the device (ModemManager
// probing a new USB serial adapter, brltty, a terminal program). One line
// says which device, why, and what usually helps. It is written once for each
// new state of the port (another device, another reason, the device
// unplugged and back, or an open in between that worked), never at every
// try.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace comm {

// What the line is made of, gathered from the system when a refusal is new.
struct OpenRefusalFacts {
  std::string group;                 // the device's group, e.g. "dialout"
  bool inGroup = false;              // this process has that group
  bool groupListed = false;          // the user is listed in it (added since login)
  std::vector<std::string> holders;  // programs with the device open, "name (pid N)"
  std::vector<std::string> running;  // ModemManager or brltty, when running
};

// The line (without its line end) for a refusal with errno err; empty when
// err is no refusal (the device simply is not there, say).
std::string OpenRefusalLine(std::string_view portName, const std::string& device, int err,
                            const OpenRefusalFacts& facts);

// Called by the comm layer after each open of a resolved device: err 0 for
// success, else the errno that refused it (EWOULDBLOCK for a lock another
// program holds). Writes the line when the refusal is new.
void ReportOpen(std::string_view portName, const std::string& device, int err);

// Where the lines go: standard error unless a test puts its own here (null
// restores it). Also forgets the last state.
void SetOpenReportSink(std::function<void(const std::string& line)> sink);

}  // namespace comm
