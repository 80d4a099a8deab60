// The core's Windows-1251 table: every byte against the system's own table
// (the C library's here, MultiByteToWideChar's under Wine), the characters
// it has no place for, and its letter case against Unicode's. And its UTF-8,
// every character against the system's encoder, and what is no UTF-8.
#include "app/cp1251.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

#ifdef _WIN32
// The character Windows reads for the byte in code page 1251; nothing where
// it has none.
std::optional<char32_t> SystemsCharacter(unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t out[2] = {};
  if (::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 2) != 1) return std::nullopt;
  return static_cast<char32_t>(out[0]);
}
#else
// The character the C library's CP1251 table has for the byte; nothing
// where it has none.
std::optional<char32_t> SystemsCharacter(unsigned char byte) {
  iconv_t cd = ::iconv_open("UTF-32LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP1251 in the C library";
    return std::nullopt;
  }
  char in = static_cast<char>(byte);
  unsigned char out[8] = {};
  char* inAt = &in;
  char* outAt = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  const bool read = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!read || sizeof out - outLeft != 4) return std::nullopt;
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}
#endif

// Every character of Unicode in UTF-16, the BMP's outside the surrogates and
// a pair for each beyond it.
std::u16string EveryCharacter() {
  std::u16string all;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all += static_cast<char16_t>(c);
    } else {
      all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return all;
}

#ifdef _WIN32
std::string SystemsUtf8(const std::u16string& text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}
#else
std::string SystemsUtf8(const std::u16string& text) {
  iconv_t cd = ::iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no UTF-16 in the C library";
    return {};
  }
  std::string in;
  for (char16_t u : text) {
    in += static_cast<char>(u & 0xFF);
    in += static_cast<char>(u >> 8);
  }
  std::string out(in.size() * 2, '\0');
  char* inAt = in.data();
  char* outAt = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const bool done = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  EXPECT_TRUE(done);
  out.resize(out.size() - outLeft);
  return out;
}
#endif

// The form file names and the error box's text take: each character as the
// system encodes it, and back.
TEST(Utf8, EveryCharacterAsTheSystemEncodesIt) {
  const std::u16string all = EveryCharacter();
  const std::string utf8 = app::Utf8FromUtf16(all);
  EXPECT_EQ(utf8, SystemsUtf8(all));
  EXPECT_EQ(app::Utf16FromUtf8(utf8), all);
}

// What is no UTF-8 becomes one U+FFFD a byte and never swallows the text
// after it; an unpaired surrogate is no character on the way back either.
TEST(Utf8, WhatIsNoUtf8IsAReplacementCharacterEach) {
  struct Row {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Row rows[] = {
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"an overlong slash", "\xC0\xAF/", u"\uFFFD\uFFFD/"},
      {"a surrogate's own form", "\xED\xA0\x80.", u"\uFFFD\uFFFD\uFFFD."},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut off at the end", "\xD0\x9F\xD0", u"\u041F\uFFFD"},
      {"a lead with no continuation", "\xE2(\xA1", u"\uFFFD(\uFFFD"},
      {"no UTF-8 lead at all", "\xF8\xFF", u"\uFFFD\uFFFD"},
      {"Windows-1251 bytes", "\xCF\xEE\xF0\xF2", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Row& r : rows) EXPECT_EQ(app::Utf16FromUtf8(r.bytes), r.text) << r.name;
  EXPECT_EQ(app::Utf8FromUtf16(u"a\xD800"
                               u"b\xDC00"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(Utf8, Windows1251ThroughUtf8) {
  // "Частота" and the euro sign, both ways; Greek has no place in 1251.
  EXPECT_EQ(app::Utf8FromCp1251("\xD7\xE0\xF1\xF2\xEE\xF2\xE0 \x88"), "Частота €");
  EXPECT_EQ(app::Cp1251FromUtf8("Частота €"), "\xD7\xE0\xF1\xF2\xEE\xF2\xE0 \x88");
  EXPECT_EQ(app::Cp1251FromUtf8("Συχνότητα"), "?????????");
}

TEST(Cp1251, Windows1251BothWays) {
  EXPECT_EQ(app::Utf16FromCp1251("\xCF\xEE\xF0\xF2 \x95"), u"Порт •");
  EXPECT_EQ(app::Cp1251FromUtf16(u"Порт •"), "\xCF\xEE\xF0\xF2 \x95");
}

// Bytes from each part of the code page, where it parts from Latin-1 and
// from its neighbours (KOI8, Windows-1252).
TEST(Cp1251, EachRangeOfTheCodePage) {
  struct Row {
    std::string bytes;
    std::u16string text;
  };
  const Row rows[] = {
      {"Hz 0-9.", u"Hz 0-9."},  {"\x80\x81\x8A\x8F", u"ЂЃЉЏ"}, {"\x88\x96\x97\x99", u"€–—™"},
      {"\xA8\xB8\xB9", u"Ёё№"}, {"\xC0\xDF\xE0\xFF", u"АЯая"}, {"\xA1\xA2\xB2\xB3\xBA\xBF", u"ЎўІієї"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(app::Utf16FromCp1251(r.bytes), r.text) << r.bytes;
    EXPECT_EQ(app::Cp1251FromUtf16(r.text), r.bytes) << r.bytes;
  }
}

// Every byte as the system's table has it; 0x98, which that table may leave
// undefined, as Windows maps it. Each comes back as the byte it was.
TEST(Cp1251, EveryByteAsTheSystemsTableHasIt) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::optional<char32_t> system = SystemsCharacter(byte);
    if (!system) {
      EXPECT_EQ(b, 0x98) << "the system has no character for byte " << b;
    }
    EXPECT_EQ(static_cast<char32_t>(app::Utf16FromCp1251(byte)), system.value_or(0x0098)) << "byte " << b;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(app::Cp1251FromUtf16(app::Utf16FromCp1251(one)), one) << "byte " << b;
  }
}

TEST(Cp1251, CharactersWithoutAPlaceBecomeQuestionMarks) {
  EXPECT_EQ(app::Cp1251FromUtf16(u"COMä7"), "COM?7");
  EXPECT_EQ(app::Cp1251FromUtf16(u"\U0001F600 Я"), "? \xDF");  // a pair of surrogates, then Я
  EXPECT_EQ(app::Cp1251FromUtf16(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
  // Halves of a pair without the other are no character either.
  EXPECT_EQ(app::Cp1251FromUtf16(u"\xD800\xD800"), "??");
  EXPECT_EQ(app::Cp1251FromUtf16(u"a\xDC00"
                                 u"b\xD800"),
            "a?b?");
}

// Unicode's case of the characters the code page holds, worked out from
// Unicode's own layout rather than the code page's: ASCII, the Cyrillic
// capitals U+0400-U+042F with their small letters 0x50 and 0x20 above, and
// Ґ ґ. Nothing else in the code page has a case of its own in it.
char16_t UnicodeUpper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0x0430 && c <= 0x044F)) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  return c == 0x0491 ? char16_t{0x0490} : c;
}
char16_t UnicodeLower(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0x0410 && c <= 0x042F)) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  return c == 0x0490 ? char16_t{0x0491} : c;
}

TEST(Cp1251, LetterCaseIsUnicodesForEveryByte) {
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const char16_t c = app::Utf16FromCp1251(byte);
    EXPECT_EQ(app::Utf16FromCp1251(app::UpperCp1251(byte)), UnicodeUpper(c)) << "byte " << b;
    EXPECT_EQ(app::Utf16FromCp1251(app::LowerCp1251(byte)), UnicodeLower(c)) << "byte " << b;
    letters += UnicodeUpper(c) != UnicodeLower(c);
  }
  // 26 Latin and 32 Russian pairs, and the 15 of Ё and the other alphabets.
  EXPECT_EQ(letters, 2 * (26 + 32 + 15));
}

TEST(Cp1251, SameTextIgnoresLetterCaseOnly) {
  EXPECT_TRUE(app::SameTextCp1251("\xCF\xEE\xF0\xF2", "\xEF\xCE\xD0\xD2"));  // Порт, пОРТ
  EXPECT_TRUE(app::SameTextCp1251("\x80\xA8\xAF", "\x90\xB8\xBF"));          // ЂЁЇ, ђёї
  EXPECT_TRUE(app::SameTextCp1251("Com7", "cOM7"));
  EXPECT_FALSE(app::SameTextCp1251("COM7", "COM7 "));
  EXPECT_FALSE(app::SameTextCp1251("\xC5", "\xA8"));  // Е is no Ё
  EXPECT_FALSE(app::SameTextCp1251("@", "`"));        // 0x20 apart, but no letters
}

}  // namespace
