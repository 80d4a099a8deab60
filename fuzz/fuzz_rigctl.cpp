// Pours any bytes into one rig-control connection, in the pieces a socket
// might deliver them in, and has each whole line answered by the protocol
// on a started window. Checks: a line is answered with at least one line,
// every answer ends in LF and its last line is a value or "RPRT" with one of
// the protocol's four codes; no line reaches the protocol with its LF; the
// window's frequency stays within the field and is what the field shows,
// and "f" answers it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/Unit1.h"
#include "app/line_session.h"
#include "app/rigctl.h"
#include "fuzz/scratch_folder.h"
#include "tests/app/fake_view.h"

namespace {

void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

struct Window {
  fuzzing::ScratchFolder folder{"rigctl"};
  testing_support::FakeView view;
  std::unique_ptr<app::TForm1> form;
  Window() {
    form = std::make_unique<app::TForm1>(view, folder.Dir().string() + "/");
    form->FormCreate();
    if (!form->StartupDone()) std::abort();
  }
};

Window& TheWindow() {
  static Window w;
  return w;
}

bool LastLineIsAnAnswer(std::string_view answer) {
  answer.remove_suffix(1);
  const std::string_view last = answer.substr(answer.rfind('\n') + 1);
  const size_t rprt = last.rfind("RPRT ");
  if (rprt == std::string_view::npos) return !last.empty();
  const std::string_view code = last.substr(rprt + 5);
  return code == "0" || code == "-1" || code == "-9" || code == "-11";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Window& w = TheWindow();
  app::TLineSession session(app::kRigctlLineMax, app::kRigctlOutputMax);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const app::TSessionHandler handler = [&](std::string_view line) {
    Check(line.find('\n') == std::string_view::npos, "a line handed over with its LF", line);
    const app::TSessionAnswer a = app::AnswerRigctl(*w.form, line);
    Check(!a.bytes.empty() && a.bytes.back() == '\n', "an answer that is no line", line);
    Check(LastLineIsAnAnswer(a.bytes), "an answer that ends in neither a value nor RPRT", a.bytes);
    return a;
  };
  // The first byte of each piece says how long the piece is.
  while (!input.empty() && !session.Finished()) {
    const size_t piece = 1 + static_cast<unsigned char>(input[0]) % 64;
    input.remove_prefix(1);
    if (session.WantsInput()) {
      session.Feed(input.substr(0, piece));
      input.remove_prefix(std::min(piece, input.size()));
    }
    while (session.HasLine()) session.AnswerOne(handler);
    session.Written(session.Output().size());
  }
  const std::uint32_t f = w.form->Frequency();
  Check(f <= app::kFrequencyMax, "a frequency beyond the field");
  Check(f == app::FrequencyFromField(w.form->ed.Text()), "a frequency the field does not show");
  Check(app::AnswerRigctl(*w.form, "f").bytes == std::to_string(f) + "\n", "f answers another frequency");
  return 0;
}
