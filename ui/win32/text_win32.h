// The one place where the program's Windows-1251 texts meet the UTF-16 of
// the wide Win32 calls. Always code page 1251, never the system's ANSI page:
// the component's Russian error texts must read right on any Windows. Paths
// (GetModuleFileNameA's) and what a console or a redirected standard handle
// takes are in the system's ANSI page, and have conversions of their own.
#pragma once

#include <string>
#include <string_view>

#include "app/win32/system_error_win32.h"

namespace win32ui {

std::wstring FromCp1251(std::string_view bytes);
// Characters with no Windows-1251 form become '?'.
std::string ToCp1251(std::wstring_view text);

// The system's ANSI code page (CP_ACP); characters without a form in it
// become '?'.
std::wstring FromAnsi(std::string_view bytes);
std::string ToAnsi(std::wstring_view text);
// UTF-8, for arguments and names that must be the same on every system.
std::string ToUtf8(std::wstring_view text);

// The system's text for a Win32 error code, the one the file layer uses too.
using app::SystemErrorText;

}  // namespace win32ui
