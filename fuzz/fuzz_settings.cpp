// Reads any bytes as settings.ini, stores values under F and COM as the
// wheel and the port list do, saves the list to a real file and loads it
// back. Checks: the lines are those a plain reading of the line ends gives,
// no line holds a CR, LF or NUL, a save then a load gives the same lines, a
// stored value is found again after the load, and storing touches no other
// line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_io.h"
#include "app/settings.h"
#include "fuzz/scratch_folder.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The lines of a text read another way: every CR LF and every lone CR is
// a LF, the text stops at its first NUL, and a last line needs no end.
std::vector<std::string> PlainLines(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find('\0')));
  std::string unified;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      unified += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified += text[i];
    }
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < unified.size()) {
    std::size_t end = unified.find('\n', start);
    if (end == std::string::npos) end = unified.size();
    lines.push_back(unified.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// A value the program could store: what the field or the port list holds,
// never empty and never with a line end in it.
std::string Storable(std::string_view raw) {
  std::string v;
  for (char c : raw) {
    if (c != '\r' && c != '\n' && c != '\0') v += c;
  }
  return v.empty() ? std::string(" 3.   .   ") : v;
}

const std::string& ScratchFile() {
  static const fuzzing::ScratchFolder folder("settings");
  static const std::string file = (folder.Dir() / "settings.ini").string();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The file, then after a 0xFF byte (if any) the values to store.
  const std::size_t split = input.find('\xFF');
  const std::string_view file = input.substr(0, split);
  const std::string_view rest = split == input.npos ? std::string_view() : input.substr(split + 1);

  app::TSettings settings = app::TSettings::Parse(file);
  Check(settings.Lines() == PlainLines(file), "the lines are the file's lines");
  for (const auto& line : settings.Lines()) Check(!HasLineBreakOrNul(line), "no CR, LF or NUL inside a line");
  Check(app::TSettings::Parse(settings.Serialize()).Lines() == settings.Lines(), "serialised lines read back alike");
  for (const char* key : {"F", "COM", "f", "Developer"})
    Check(!HasLineBreakOrNul(settings.Value(key)), "values are one line");

  const std::size_t half = rest.find('\xFE');
  const std::string f = Storable(rest.substr(0, half));
  const std::string com = Storable(half == rest.npos ? std::string_view("COM7") : rest.substr(half + 1));
  const std::vector<std::string> before = settings.Lines();
  settings.Store("F", f);
  Check(settings.Value("F") == f, "a stored F is found");
  settings.Store("COM", com);
  Check(settings.Value("COM") == com, "a stored COM is found");
  Check(settings.Value("F") == f, "storing COM leaves F");
  // Storing replaces one line or appends one; every other line stays.
  const std::vector<std::string>& after = settings.Lines();
  Check(after.size() >= before.size() && after.size() <= before.size() + 2, "one line per key at most is added");
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += after[i] != before[i];
  Check(changed + (after.size() - before.size()) <= 2, "no other line changes");

  try {
    app::SaveSettings(ScratchFile(), settings);
    const app::TSettings loaded = app::LoadSettings(ScratchFile());
    Check(loaded.Lines() == settings.Lines(), "save then load gives the same lines");
    Check(loaded.Value("F") == f, "a stored F survives the save");
    Check(loaded.Value("COM") == com, "a stored COM survives the save");
  } catch (const app::EFileError& e) {
    std::fprintf(stderr, "scratch file: %s\n", e.what());
    std::abort();
  }
  return 0;
}
