// UTF-8, the form in which the Windows program holds every file name and
// every text it prints, and the UTF-16 of the wide calls that reach the
// files and the console: any folder name works, whatever the system's ANSI
// code page. The program's own texts stay Windows-1251 (app/cp1251.h).
#pragma once

#include <string>
#include <string_view>

namespace app {

// Through the core's own conversion (app/cp1251.h): the same on every
// system, a byte that starts no UTF-8 character one U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace app
