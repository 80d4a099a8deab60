// Test scaffolding: the program's presence test and its serial component,
// linked as the program links them, asked one question per line on standard
// input and answering one line each on standard output, so that a script can
// plug and unplug the port between two questions (tests/wine/link_probe_test.sh).
//
//   present N      -> "present N yes" or "present N no"   (ComPortPresent(N))
//   send N TEXT    -> "sent N TEXT", or "send failed N: ERROR"
//   close          -> "closed N"
//   quit
//
// "send" opens COMN, unless it is open already, with the line of the
// program's generator (app/generator_protocol.h), both buffers cleared, and
// writes TEXT with WriteStr; the port stays open until "close". A close right
// after the write lost the bytes ddssim had not read yet, now and then, under
// Wine on a pseudo-terminal (Close's PurgeComm of the transfers is the likely
// way): the test closes only once ddssim has shown the message.
#include "app/generator_protocol.h"
#include "serial/BCPorts.h"
#include "serial/presence.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>
// winspool's SetPort would rename TBComPort::SetPort.
#undef SetPort

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<TBComPort> g_port;
int g_open = 0;

void ClosePort() {
  if (g_port) g_port->Close();
  g_port.reset();
  g_open = 0;
}

std::string Send(int port, const std::string& text) {
  const std::string where = " " + std::to_string(port);
  try {
    if (g_open != port) {
      ClosePort();
      auto p = std::make_unique<TBComPort>();
      app::SetUpLine(*p, app::kDdsGenerator);
      p->SetPort("COM" + std::to_string(port));
      if (!p->Open()) return "send failed" + where + ": not open";
      p->ClearBuffer(true, true);
      g_port = std::move(p);
      g_open = port;
    }
    const int written = g_port->WriteStr(text);
    if (written != static_cast<int>(text.size())) return "send failed" + where + ": wrote " + std::to_string(written);
  } catch (const std::exception& e) {
    ClosePort();
    return "send failed" + where + ": " + e.what();
  }
  return "sent" + where + " " + text;
}

std::string Answer(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  int port = 0;
  in >> word;
  if (word == "close") {
    const int was = g_open;
    ClosePort();
    return "closed " + std::to_string(was);
  }
  in >> port;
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
  ClosePort();
  return 0;
}
