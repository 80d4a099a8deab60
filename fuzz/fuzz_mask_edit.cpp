// Drives the frequency field with random keys, clicks, focus changes, wheel
// steps, pastes and program sets, and checks after every one that the field
// stays whole: ten characters with "." at 2 and 6, a selection inside them,
// one change event exactly when the shown text changed, and a field text
// that comes back to the same shown text and to a sendable frequency.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Unit1.h"
#include "app/generator_protocol.h"
#include "tests/app/fake_view.h"

namespace {

void Check(bool ok, const char* what, const app::TMaskEdit& ed) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s (shown \"%s\", sel %d+%d)\n", what, ed.ShownText().c_str(), ed.SelStart(),
               ed.SelLength());
  std::abort();
}

bool SendableFrequency(const std::string& f) {
  if (f.empty() || f.size() > 8) return false;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
  }
  return f == "0" || f[0] != '0';
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  std::string Text() {
    const size_t n = Byte() % 16;
    std::string s;
    while (s.size() < n && More()) s.push_back(static_cast<char>(Byte()));
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing_support::FakeView view;
  // Not started: the change handler returns at once, so nothing is written.
  app::TForm1 form(view, "/nonexistent/");
  app::TMaskEdit& ed = form.ed;
  int changes = 0;
  auto chained = ed.OnChange;
  ed.OnChange = [&] {
    ++changes;
    chained();
  };
  std::string clipboard;
  ed.OnReadClipboard = [&] { return clipboard; };
  ed.OnWriteClipboard = [&](const std::string& s) { clipboard = s; };

  Input in(data, size);
  while (in.More()) {
    const std::string before = ed.ShownText();
    changes = 0;
    try {
      switch (in.Byte() % 12) {
        case 0:
        case 1:
          ed.KeyPress(static_cast<char>(in.Byte()));
          break;
        case 2:
        case 3: {
          const uint8_t k = in.Byte();
          ed.KeyDown(static_cast<app::TEditKey>(k % 14), k & 0x80);
          break;
        }
        case 4:
          form.FormMouseWheel(static_cast<int8_t>(in.Byte()) * 15);
          break;
        case 5:
          ed.Paste(in.Text());
          break;
        case 6:
          clipboard = in.Text();
          break;
        case 7:
          ed.SetText(in.Text());
          break;
        case 8:
          ed.MouseDown(static_cast<int>(in.Byte()) - 8);
          break;
        case 9:
          ed.FocusEnter();
          break;
        case 10:
          ed.FocusExit();
          break;
        case 11:
          ed.SetCaret(static_cast<int8_t>(in.Byte()));
          break;
      }
    } catch (const app::EDBEditError&) {
      Check(ed.ShownText() == before, "validation changed the text", ed);
    }
    const std::string& shown = ed.ShownText();
    Check(shown.size() == 10 && shown[2] == '.' && shown[6] == '.', "ten cells with the separators", ed);
    Check(ed.SelStart() >= 0 && ed.SelLength() >= 0 && ed.SelStart() + ed.SelLength() <= 10, "selection inside", ed);
    Check(ed.CaretAlone() == (ed.SelLength() == 0), "caret alone without a selection", ed);
    Check(ed.IndexAtCaret() >= -1 && ed.IndexAtCaret() <= 10, "index at the caret", ed);
    Check(changes == (shown != before ? 1 : 0), "one change event per change", ed);
    Check(app::TMaskEdit::Fit(ed.Text()) == shown, "the field text fits back to the shown text", ed);
    Check(SendableFrequency(app::kDdsGenerator.message(app::FrequencyFromField(ed.Text()))), "sendable frequency text",
          ed);
  }
  return 0;
}
