// Windows-1251, the code page of every text inside the program: its bytes as
// UTF-16 code units and back, and its letter case. Plain C++, so that every
// front end converts at its own boundary with the same table; the Qt window
// wraps it in ui/qt/text_codec.h. And UTF-8, the form of file names on both
// systems and of the error box's text, which may name a file whatever its
// characters.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The character of one byte as Windows maps it. 0x98, which the code page
// leaves undefined, becomes the control character of its own number, as
// MultiByteToWideChar makes it.
char16_t Utf16FromCp1251(unsigned char byte);
std::u16string Utf16FromCp1251(std::string_view bytes);

// Characters with no Windows-1251 form become '?', as Windows puts them. A
// character beyond the BMP is one character, and one '?', though it takes two
// code units; an unpaired surrogate is no character, and a '?' of its own.
std::string Cp1251FromUtf16(std::u16string_view text);

// UTF-8 and UTF-16. A byte that starts no well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF) is one
// U+FFFD; so is an unpaired surrogate on the way back.
std::u16string Utf16FromUtf8(std::string_view bytes);
std::string Utf8FromUtf16(std::u16string_view text);

// Windows-1251 and UTF-8, through UTF-16 as above.
std::string Utf8FromCp1251(std::string_view bytes);
std::string Cp1251FromUtf8(std::string_view bytes);

// The upper and the lower case of one byte: ASCII, the Cyrillic block
// 0xC0-0xFF and the letters of the other Cyrillic alphabets above 0x80
// (Ђ, Ё, Ў, Ї ...). Any other byte is its own case.
unsigned char UpperCp1251(unsigned char c);
unsigned char LowerCp1251(unsigned char c);

// Letter case folded the way the Russian ANSI code page folds it, so that a
// name written in either case matches.
bool SameTextCp1251(std::string_view a, std::string_view b);

}  // namespace app
