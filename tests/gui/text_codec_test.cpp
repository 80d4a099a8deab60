#include <gtest/gtest.h>

#include <string>

#include "app/qt/text/text_codec.h"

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

TEST(TextCodec, CharactersWithoutAPlaceBecomeQuestionMarks) {
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("COMä7")), "COM?7");
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("\xF0\x9F\x98\x80 \xD0\xAF")), "? \xDF");  // a pair of surrogates, then Я
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
