#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "app/Unit1.h"
#include "tests/app/fake_view.h"
#include "tests/tray/fake_shell.h"
#include "tray/to_tray.h"

using testing_support::FakeShell;
using testing_support::FakeView;

namespace {

template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// Every byte of the record's fields, the text fields whole; not the padding
// between the fields, which no copy of the record needs to keep.
template <size_t N>
std::string Whole(const char (&f)[N]) {
  return std::string(f, N);
}
auto Fields(const tray::NOTIFYICONDATAA& d) {
  return std::tuple(d.cbSize, d.hWnd, d.uID, d.uFlags, d.uCallbackMessage, d.hIcon, Whole(d.szTip), d.dwState,
                    d.dwStateMask, Whole(d.szInfo), d.uTimeout, Whole(d.szInfoTitle), d.dwInfoFlags);
}

class Tray : public ::testing::Test {
 protected:
  void SetUp() override { tray::SetShellApi(&shell); }
  void TearDown() override {
    tray::RemoveTrayIcon();
    tray::SetShellApi(nullptr);
  }
  FakeShell shell;
  FakeView view;
};

TEST_F(Tray, AboutAddsTheIconWithItsTipThenShowsTheBalloon) {
  app::TForm1 form(view, "/nonexistent-dir/");
  form.About1Click();

  ASSERT_EQ(shell.calls.size(), 2u);
  ASSERT_EQ(shell.iconLoads.size(), 1u);
  EXPECT_EQ(shell.iconLoads[0].first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shell.iconLoads[0].second), 32516u);

  const auto& add = shell.calls[0];
  EXPECT_EQ(add.message, tray::NIM_ADD);
  EXPECT_EQ(add.data.cbSize, sizeof(tray::NOTIFYICONDATAA));
  EXPECT_EQ(add.data.hWnd, view.WindowHandle());
  EXPECT_EQ(add.data.uID, 1u);
  EXPECT_EQ(add.data.uFlags, 7u);
  EXPECT_EQ(add.data.uCallbackMessage, 1246u);
  EXPECT_EQ(add.data.hIcon, &shell.iconToken);
  EXPECT_EQ(Field(add.data.szTip), "DDS");

  const auto& modify = shell.calls[1];
  EXPECT_EQ(modify.message, tray::NIM_MODIFY);
  EXPECT_EQ(modify.data.cbSize, sizeof(tray::NOTIFYICONDATAA));
  EXPECT_EQ(modify.data.hWnd, view.WindowHandle());
  EXPECT_EQ(modify.data.uID, 1u);
  EXPECT_EQ(modify.data.uFlags, 16u);
  EXPECT_EQ(modify.data.uCallbackMessage, 1246u);
  EXPECT_EQ(Field(modify.data.szTip), "DDS");
  EXPECT_EQ(Field(modify.data.szInfo), app::kAboutText);
  EXPECT_EQ(modify.data.uTimeout, 5000u);
  EXPECT_EQ(Field(modify.data.szInfoTitle), app::kAboutTitle);
  EXPECT_EQ(modify.data.dwInfoFlags, 1u);
  EXPECT_EQ(modify.data.dwState, 0u);
  EXPECT_EQ(modify.data.dwStateMask, 0u);
}

TEST_F(Tray, EveryAboutRepeatsTheAddAndTheBalloonOnTheSameIcon) {
  app::TForm1 form(view, "/nonexistent-dir/");
  form.About1Click();
  form.About1Click();

  ASSERT_EQ(shell.calls.size(), 4u);
  EXPECT_EQ(shell.iconLoads.size(), 2u);
  const tray::DWORD order[] = {tray::NIM_ADD, tray::NIM_MODIFY, tray::NIM_ADD, tray::NIM_MODIFY};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shell.calls[i].message, order[i]) << i;
    EXPECT_EQ(shell.calls[i].data.hWnd, view.WindowHandle()) << i;
    EXPECT_EQ(shell.calls[i].data.uID, 1u) << i;
  }
  EXPECT_EQ(Fields(shell.calls[1].data), Fields(shell.calls[3].data));
}

TEST_F(Tray, TextsAreCutToTheirFields) {
  struct Case {
    size_t length, kept;
  };
  const Case tips[] = {{0, 0}, {127, 127}, {128, 127}, {200, 127}};
  const Case texts[] = {{255, 255}, {256, 255}, {300, 255}};
  const Case titles[] = {{63, 63}, {64, 63}, {100, 63}};
  auto text = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  };
  for (const Case& c : tips) {
    tray::ShowTrayIcon(text(c.length));
    EXPECT_EQ(Field(shell.calls.back().data.szTip), text(c.kept)) << c.length;
  }
  for (const Case& c : texts) {
    tray::ShowBalloon(text(c.length), "t");
    EXPECT_EQ(Field(shell.calls.back().data.szInfo), text(c.kept)) << c.length;
  }
  for (const Case& c : titles) {
    tray::ShowBalloon("x", text(c.length));
    EXPECT_EQ(Field(shell.calls.back().data.szInfoTitle), text(c.kept)) << c.length;
  }
  // A shorter text after a longer one leaves nothing of the longer behind.
  tray::ShowBalloon("short", "t");
  const auto& info = shell.calls.back().data.szInfo;
  EXPECT_TRUE(std::all_of(info + 5, info + sizeof(info), [](char c) { return c == 0; }));
}

// The shell cuts what does not fit its fields, and shows the title as one
// line: the notice has to fit as it is.
TEST_F(Tray, AboutTextAndTitleFitTheBalloonsFields) {
  const std::string text = app::kAboutText;
  const std::string title = app::kAboutTitle;
  EXPECT_FALSE(text.empty());
  EXPECT_LT(text.size(), sizeof(tray::NOTIFYICONDATAA::szInfo)) << "with its terminating zero";
  EXPECT_FALSE(title.empty());
  EXPECT_LT(title.size(), sizeof(tray::NOTIFYICONDATAA::szInfoTitle)) << "with its terminating zero";
  EXPECT_EQ(title.find_first_of("\r\n"), std::string::npos);
}

TEST_F(Tray, IconGoesAwayFirstWhenTheWindowIsDestroyed) {
  shell.onCall = [this](tray::DWORD m) {
    if (m == tray::NIM_DELETE) view.log.push_back("tray delete");
  };
  app::TForm1 form(view, "/nonexistent-dir/");
  form.About1Click();
  form.FormDestroy();

  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[2].message, tray::NIM_DELETE);
  EXPECT_EQ(shell.calls[2].data.hWnd, view.WindowHandle());
  EXPECT_EQ(shell.calls[2].data.uID, 1u);
  // Before anything else of FormDestroy, so a failing step cannot leave it behind.
  ASSERT_FALSE(view.log.empty());
  auto del = std::find(view.log.begin(), view.log.end(), "tray delete");
  auto timer = std::find(view.log.begin(), view.log.end(), "timer off");
  EXPECT_LT(del, timer);
}

TEST_F(Tray, NoIconNoRemoval) {
  app::TForm1 form(view, "/nonexistent-dir/");
  form.FormDestroy();
  EXPECT_TRUE(shell.calls.empty());
  // And a removal happens once, however often it is asked for.
  form.About1Click();
  tray::RemoveTrayIcon();
  tray::RemoveTrayIcon();
  EXPECT_EQ(std::count_if(shell.calls.begin(), shell.calls.end(),
                          [](const auto& c) { return c.message == tray::NIM_DELETE; }),
            1);
}

}  // namespace
