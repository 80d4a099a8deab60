// The one place where the program's Windows-1251 texts meet the UTF-16 of
// the wide Win32 calls. Always code page 1251, never the system's ANSI page:
// the component's Russian error texts must read right on any Windows. Paths,
// the error box's text and what the program prints are UTF-8
// (app/win32/utf8_win32.h); only a redirected standard handle is given the
// system's ANSI page, which is what the programs reading it expect.
#pragma once

#include <string>
#include <string_view>

#include "app/win32/system_error_win32.h"
#include "app/win32/utf8_win32.h"

namespace win32ui {

std::wstring FromCp1251(std::string_view bytes);
// Characters with no Windows-1251 form become '?'.
std::string ToCp1251(std::wstring_view text);

// The system's ANSI code page (CP_ACP); characters without a form in it
// become '?'.
std::string ToAnsi(std::wstring_view text);
// UTF-8: file names, arguments, names that must be the same on every
// system, and the texts the program prints or shows in its error box.
inline std::wstring FromUtf8(std::string_view text) { return app::WideFromUtf8(text); }
inline std::string ToUtf8(std::wstring_view text) { return app::Utf8FromWide(text); }

// The system's text for a Win32 error code, the one the file layer uses too.
using app::SystemErrorText;

}  // namespace win32ui
