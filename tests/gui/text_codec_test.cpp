// The Qt window's texts go through the core's Windows-1251 table
// (tests/app/cp1251_test.cpp); here, that QString reaches it whole: its
// UTF-16 as it stands, a surrogate pair included, and every byte back.
#include <gtest/gtest.h>

#include <string>

#include "ui/qt/text_codec.h"

namespace {

TEST(TextCodec, QStringsConvertBothWaysThroughTheCoresTable) {
  EXPECT_EQ(qtui::FromCp1251("\xCF\xEE\xF0\xF2 \x95"), QString::fromUtf8("Порт •"));
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("Порт •")), "\xCF\xEE\xF0\xF2 \x95");
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("\xF0\x9F\x98\x80 \xD0\xAF")), "? \xDF");  // a pair of surrogates, then Я
  EXPECT_EQ(qtui::ToCp1251(QString::fromUtf8("a\0b", 3)), std::string("a\0b", 3));
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const QString text = qtui::FromCp1251(every);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(text[0xC0], QChar(0x0410));
  EXPECT_EQ(qtui::ToCp1251(text), every);
  EXPECT_TRUE(qtui::FromCp1251("").isEmpty());
  EXPECT_EQ(qtui::ToCp1251(QString()), "");
}

}  // namespace
