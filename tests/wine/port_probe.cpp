// Test scaffolding: the program's presence test and its serial component,
// linked as the program links them, asked one question per line on standard
// input and answering one line each on standard output, so that a script can
// plug and unplug the port between two questions (tests/wine/link_probe_test.sh).
//
//   present N      -> "present N yes" or "present N no"   (ComPortPresent(N))
//   send N TEXT    -> "sent N TEXT", or "send failed N: ERROR"
//   quit
//
// "send" opens COMN with the settings the program's link uses (19200 8N1,
// buffers of 1024), clears both buffers, writes TEXT with WriteStr and closes
// the port again.
#include "serial/BCPorts.h"
#include "serial/presence.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>
// winspool's SetPort would rename TBComPort::SetPort.
#undef SetPort

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string Send(int port, const std::string& text) {
  TBComPort p;
  p.SetBaudRate(br19200);
  p.SetStopBits(sb1);
  p.SetByteSize(bs8);
  p.SetParity(paNone);
  p.SetInBufSize(1024);
  p.SetOutBufSize(1024);
  p.SetPort("COM" + std::to_string(port));
  const std::string where = " " + std::to_string(port);
  try {
    if (!p.Open()) return "send failed" + where + ": not open";
    p.ClearBuffer(true, true);
    const int written = p.WriteStr(text);
    p.Close();
    if (written != static_cast<int>(text.size())) return "send failed" + where + ": wrote " + std::to_string(written);
  } catch (const std::exception& e) {
    return "send failed" + where + ": " + e.what();
  }
  return "sent" + where + " " + text;
}

std::string Answer(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  int port = 0;
  in >> word >> port;
  if (word == "present" && in) return "present " + std::to_string(port) + (ComPortPresent(port) ? " yes" : " no");
  if (word == "send" && in) {
    std::string text;
    in >> text;
    return Send(port, text);
  }
  return "unknown: " + line;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line == "quit") break;
    std::cout << Answer(line) << std::endl;
  }
  return 0;
}
