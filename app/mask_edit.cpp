#include "app/mask_edit.h"

#include <algorithm>
#include <array>

namespace app {
namespace {

bool AllDigits(std::string_view t) {
  return !t.empty() && t.size() <= 8 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Right-aligned in `places` characters, cut to its last ones, blanks as 0.
std::string FitGroup(std::string_view g, size_t places) {
  if (g.size() > places) g = g.substr(g.size() - places);
  std::string out(places - g.size(), '0');
  out.append(g);
  std::replace(out.begin(), out.end(), ' ', '0');
  return out;
}

}  // namespace

TMaskEdit::TMaskEdit() : shown_("00.000.000") {}

std::string TMaskEdit::Text() const {
  std::string t = shown_;
  std::replace(t.begin(), t.end(), '0', ' ');
  return t;
}

std::string TMaskEdit::Fit(std::string_view t) {
  if (AllDigits(t)) {
    std::string s = "00.000.000";
    int src = static_cast<int>(t.size()) - 1;
    for (int i = kLength - 1; i >= 0 && src >= 0; --i) {
      if (s[static_cast<size_t>(i)] == '.') continue;
      s[static_cast<size_t>(i)] = t[static_cast<size_t>(src--)];
    }
    return s;
  }
  std::string_view g1 = t;
  std::string_view g2;
  std::string_view g3;
  auto d1 = t.find('.');
  if (d1 != std::string_view::npos) {
    g1 = t.substr(0, d1);
    std::string_view rest = t.substr(d1 + 1);
    auto d2 = rest.find('.');
    if (d2 == std::string_view::npos) {
      g2 = rest;
    } else {
      g2 = rest.substr(0, d2);
      g3 = rest.substr(d2 + 1);
    }
  }
  return FitGroup(g1, 2) + "." + FitGroup(g2, 3) + "." + FitGroup(g3, 3);
}

void TMaskEdit::SetText(std::string_view t) { Show(Fit(t)); }

void TMaskEdit::Show(std::string shown) {
  if (shown == shown_) return;
  shown_ = std::move(shown);
  if (OnChange) OnChange();
}

void TMaskEdit::SetCaret(int index) {
  index_ = std::clamp(index, 0, kLength);
  caretAlone_ = true;
}

int TMaskEdit::IndexAtCaret() const { return index_; }

}  // namespace app
