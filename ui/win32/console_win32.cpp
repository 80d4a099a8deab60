#include "ui/win32/console_win32.h"

#include <windows.h>

#include <string>

#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

bool Usable(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  // A handle the starter left in the slot without giving it to us reads as
  // of unknown type, with an error set.
  ::SetLastError(NO_ERROR);
  return ::GetFileType(h) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// The parent's console, attached once for out and err alike; null when
// the parent has none.
HANDLE ParentConsole() {
  static const HANDLE console = [] {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED) return HANDLE{nullptr};
    const HANDLE h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? HANDLE{nullptr} : h;
  }();
  return console;
}

// text: UTF-8.
bool WriteTo(HANDLE h, const std::string& text) {
  const std::wstring wide = FromUtf8(text);
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode)) {
    // A console shows characters, whatever its code page.
    DWORD n = 0;
    return wide.empty() || (::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) && n > 0);
  }
  // A file or a pipe gets the ANSI code page, as cmd.exe's for /f and
  // PowerShell read a program's output.
  const std::string bytes = ToAnsi(wide);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

bool Print(TStream stream, std::string_view text, bool parentConsole) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  const HANDLE given = ::GetStdHandle(stream == TStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (Usable(given) && WriteTo(given, bytes)) return true;
  if (!parentConsole) return false;
  const HANDLE console = ParentConsole();
  return console != nullptr && WriteTo(console, bytes);
}

}  // namespace win32ui
