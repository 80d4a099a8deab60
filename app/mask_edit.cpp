#include "app/mask_edit.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr int kFirstRequired = 7;  // the last group's places are required

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view t) { return !t.empty() && t.size() <= 8 && std::all_of(t.begin(), t.end(), IsDigit); }

// Right-aligned in `places` characters, cut to its last ones, blanks as 0.
std::string FitGroup(std::string_view g, size_t places) {
  if (g.size() > places) g = g.substr(g.size() - places);
  std::string out(places - g.size(), '0');
  out.append(g);
  std::replace(out.begin(), out.end(), ' ', '0');
  return out;
}

// The digit place after index, passing over a separator; 10 past the end.
int NextPlace(int index) {
  int i = index + 1;
  if (TMaskEdit::IsSeparator(i)) ++i;
  return std::min(i, TMaskEdit::kLength);
}

// The digit place before index, passing over a separator; -1 before the start.
int PrevPlace(int index) {
  int i = index - 1;
  if (TMaskEdit::IsSeparator(i)) --i;
  return i;
}

// The first place of the group after the one index lies in; -1 in the last.
int NextGroupStart(int index) {
  if (index < 2) return 3;
  if (index < 6) return 7;
  return -1;
}

}  // namespace

TMaskEdit::TMaskEdit() : shown_("00.000.000"), escapeText_(shown_) {}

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
      if (IsSeparator(i)) continue;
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

void TMaskEdit::SetText(std::string_view t) {
  std::string fitted = Fit(t);
  escapeText_ = fitted;
  changedSinceMark_ = false;
  modified_ = false;
  Show(std::move(fitted));
}

void TMaskEdit::Show(std::string shown) {
  if (shown == shown_) return;
  shown_ = std::move(shown);
  if (OnChange) OnChange();
}

void TMaskEdit::UserEdit(std::string shown) {
  if (shown == shown_) return;
  changedSinceMark_ = true;
  modified_ = true;
  Show(std::move(shown));
}

void TMaskEdit::Beep() {
  if (OnBeep) OnBeep();
}

void TMaskEdit::SetCaret(int index) {
  selStart_ = std::clamp(index, 0, kLength);
  selLength_ = 0;
}

void TMaskEdit::Select(int index) {
  selStart_ = std::clamp(index, 0, kLength);
  selLength_ = selStart_ < kLength ? 1 : 0;
}

void TMaskEdit::EmptySelection(std::string& s) const {
  for (int i = selStart_; i < selStart_ + selLength_; ++i) {
    if (!IsSeparator(i)) s[static_cast<size_t>(i)] = '0';
  }
}

void TMaskEdit::KeyPress(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return;
  int i = selStart_;
  if (IsDigit(c) && selLength_ > 1) {
    std::string s = shown_;
    EmptySelection(s);
    if (IsSeparator(i)) ++i;
    s[static_cast<size_t>(i)] = c;
    Select(NextPlace(i));
    UserEdit(std::move(s));
    return;
  }
  if (i >= kLength) {
    if (!IsDigit(c)) Beep();
    return;
  }
  if (IsSeparator(i)) {
    Select(i + 1);
    return;
  }
  if (IsDigit(c)) {
    std::string s = shown_;
    s[static_cast<size_t>(i)] = c;
    const int next = NextPlace(i);
    if (next >= kLength) {
      SetCaret(kLength);
    } else {
      Select(next);
    }
    UserEdit(std::move(s));
    return;
  }
  if (c == '.' && NextGroupStart(i) >= 0) {
    Select(NextGroupStart(i));
    return;
  }
  Beep();
}

void TMaskEdit::ExtendSelection(TEditKey key) {
  int start = selStart_;
  int end = selStart_ + selLength_;
  switch (key) {
    case TEditKey::Right:
      end = std::min(end + 1, kLength);
      break;
    case TEditKey::Left:
      if (end - start > 1) {
        --end;
      } else if (start > 0) {
        --start;
      }
      break;
    case TEditKey::Home:
      start = 0;
      break;
    case TEditKey::End:
      end = kLength;
      break;
    default:
      return;
  }
  selStart_ = start;
  selLength_ = end - start;
}

bool TMaskEdit::KeyDown(TEditKey key, bool shift) {
  const int i = selStart_;
  switch (key) {
    case TEditKey::Left:
    case TEditKey::Right:
    case TEditKey::Home:
    case TEditKey::End:
      if (shift) {
        ExtendSelection(key);
        return true;
      }
      break;
    default:
      break;
  }
  switch (key) {
    case TEditKey::Left:
      if (selLength_ > 1) {
        Select(i);
      } else {
        Select(std::max(PrevPlace(i), 0));
      }
      return true;
    case TEditKey::Right:
      if (selLength_ > 1) {
        const int end = i + selLength_;
        Select(IsSeparator(end) ? end + 1 : end);
      } else if (CaretAlone()) {
        Select(i);
      } else if (NextPlace(i) >= kLength) {
        SetCaret(kLength);
      } else {
        Select(NextPlace(i));
      }
      return true;
    case TEditKey::Up:
    case TEditKey::Down:
      return true;
    case TEditKey::Home:
      Select(0);
      return true;
    case TEditKey::End:
      SetCaret(kLength);
      return true;
    case TEditKey::Delete: {
      std::string s = shown_;
      if (selLength_ > 1) {
        EmptySelection(s);
        Select(i);
      } else if (i < kLength && !IsSeparator(i)) {
        s[static_cast<size_t>(i)] = '0';
        Select(i);
      }
      UserEdit(std::move(s));
      return true;
    }
    case TEditKey::Backspace: {
      std::string s = shown_;
      if (selLength_ > 1) {
        EmptySelection(s);
        Select(i);
      } else {
        const int prev = PrevPlace(i);
        if (prev < 0) return true;
        s[static_cast<size_t>(prev)] = '0';
        Select(prev);
      }
      UserEdit(std::move(s));
      return true;
    }
    case TEditKey::Escape:
      if (changedSinceMark_) {
        changedSinceMark_ = false;
        modified_ = false;
        Show(escapeText_);
      }
      return true;
    case TEditKey::Enter:
      Validate(false);
      return true;
    case TEditKey::Copy:
      CopyToClipboard();
      return true;
    case TEditKey::Cut:
      CutToClipboard();
      return true;
    case TEditKey::Paste:
      PasteFromClipboard();
      return true;
    case TEditKey::SelectAll:
      SelectAll();
      return true;
  }
  return false;
}

void TMaskEdit::MouseDown(int boundary) { Select(boundary); }

int TMaskEdit::BoundaryAt(std::span<const double, kLength + 1> lefts, double x) {
  int best = 0;
  for (int i = 1; i <= kLength; ++i) {
    const auto at = static_cast<size_t>(i);
    if (std::abs(x - lefts[at]) < std::abs(x - lefts[static_cast<size_t>(best)])) best = i;
  }
  return best;
}

void TMaskEdit::FocusEnter() {
  hadFocus_ = true;
  if (returningAfterError_) {
    returningAfterError_ = false;
    return;
  }
  escapeText_ = shown_;
  changedSinceMark_ = false;
}

void TMaskEdit::FocusExit() { Validate(true); }

void TMaskEdit::Validate(bool leaving) {
  if (!modified_) return;
  for (int i = kFirstRequired; i < kLength; ++i) {
    if (shown_[static_cast<size_t>(i)] != '0') continue;
    Beep();
    // Set before the focus comes back: the platform may deliver that focus
    // change while OnFocusBack is still running.
    returningAfterError_ = leaving;
    if (OnFocusBack) OnFocusBack();
    Select(i);
    throw EDBEditError(kInvalidInputMessage);
  }
}

void TMaskEdit::CopyToClipboard() {
  if (selLength_ > 0 && OnWriteClipboard) OnWriteClipboard(SelectedText());
}

void TMaskEdit::CutToClipboard() {
  if (selLength_ == 0) return;
  CopyToClipboard();
  std::string s = shown_;
  EmptySelection(s);
  Select(selStart_);
  UserEdit(std::move(s));
}

void TMaskEdit::PasteFromClipboard() {
  if (OnReadClipboard) Paste(OnReadClipboard());
}

void TMaskEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = kLength;
}

void TMaskEdit::Paste(std::string_view text) {
  if (text.empty() && selLength_ <= 1) return;
  std::string s = shown_;
  // A selection of several characters is replaced; the one highlighted
  // character is just the current place and is written over.
  if (selLength_ > 1) EmptySelection(s);
  int i = selStart_;
  for (char c : text) {
    if (i >= kLength) break;
    if (IsSeparator(i)) {
      ++i;
      if (c == '.') continue;
    }
    s[static_cast<size_t>(i++)] = IsDigit(c) ? c : '0';
  }
  if (IsSeparator(i)) ++i;
  if (i >= kLength) {
    SetCaret(kLength);
  } else if (i != selStart_ || selLength_ > 1) {
    Select(i);
  }
  UserEdit(std::move(s));
}

}  // namespace app
