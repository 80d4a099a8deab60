#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "ui/qt/text_codec.h"

namespace {

TEST(TextCodec, Windows1251BothWays) {
  EXPECT_EQ(qtui::FromCp1251("\xCF\xEE\xF0\xF2 \x95"), QString::fromUtf8("Порт •"));
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("Порт •")), "\xCF\xEE\xF0\xF2 \x95");
}

// Bytes from each part of the code page, where it parts from Latin-1 and
// from its neighbours (KOI8, Windows-1252).
TEST(TextCodec, EachRangeOfTheCodePage) {
  struct Row {
    std::string bytes;
    const char* utf8;
  };
  const Row rows[] = {
      {"Hz 0-9.", "Hz 0-9."},  {"\x80\x81\x8A\x8F", "ЂЃЉЏ"}, {"\x88\x96\x97\x99", "€–—™"},
      {"\xA8\xB8\xB9", "Ёё№"}, {"\xC0\xDF\xE0\xFF", "АЯая"}, {"\xA1\xA2\xB2\xB3\xBA\xBF", "ЎўІієї"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(qtui::FromCp1251(r.bytes), QString::fromUtf8(r.utf8)) << r.utf8;
    EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8(r.utf8)), r.bytes) << r.utf8;
  }
}

// Every byte against the C library's own Windows-1251 table, read at test
// time; 0x98, which that table leaves undefined, as Windows maps it. Each
// comes back as the byte it was.
TEST(TextCodec, EveryByteAsTheSystemsTableHasIt) {
  iconv_t cd = ::iconv_open("UTF-32LE", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP1251 in the C library";
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    char32_t expected = 0x0098;
    if (::iconv(cd, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
      EXPECT_EQ(b, 0x98) << "the C library has no character for byte " << b;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      ASSERT_EQ(sizeof out - outLeft, 4u) << b;
      expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    }
    const std::string byte(1, static_cast<char>(b));
    const QString text = qtui::FromCp1251(byte);
    ASSERT_EQ(text.size(), 1) << b;
    EXPECT_EQ(static_cast<char32_t>(text[0].unicode()), expected) << "byte " << b;
    EXPECT_EQ(qtui::ToCp1251(text), byte) << "byte " << b;
  }
  ::iconv_close(cd);
}

TEST(TextCodec, CharactersWithoutAPlaceBecomeQuestionMarks) {
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("COMä7")), "COM?7");
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("\xF0\x9F\x98\x80 \xD0\xAF")), "? \xDF");  // a pair of surrogates, then Я
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("a\0b", 3)), std::string("a\0b", 3));
  // Halves of a pair without the other are no character either.
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf16(u"\xD800\xD800")), "??");
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf16(u"a\xDC00"
                                              u"b\xD800")),
            "a?b?");
}

}  // namespace
