#include "app/settings.h"

#include "app/cp1251.h"
#include "app/file_io.h"

namespace app {

TSettings TSettings::Parse(std::string_view bytes) {
  auto nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(i, end - i));
    i = end;
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return TSettings(std::move(lines));
}

std::string TSettings::Serialize() const {
  std::string out;
  size_t size = 0;
  for (const auto& l : lines_) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

long TSettings::Find(std::string_view key) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view line = lines_[i];
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (SameTextCp1251(line.substr(0, eq), key)) return static_cast<long>(i);
  }
  return -1;
}

std::string TSettings::Value(std::string_view key) const {
  long i = Find(key);
  if (i < 0) return {};
  const std::string& line = lines_[static_cast<size_t>(i)];
  return line.substr(line.find('=') + 1);
}

void TSettings::Store(std::string_view key, std::string_view value) {
  long i = Find(key);
  if (value.empty()) {
    if (i >= 0) lines_.erase(lines_.begin() + i);
    return;
  }
  std::string entry;
  entry.reserve(key.size() + 1 + value.size());
  entry.append(key).append("=").append(value);
  if (i >= 0) {
    lines_[static_cast<size_t>(i)] = std::move(entry);
  } else {
    lines_.push_back(std::move(entry));
  }
}

std::string DefaultSettingsContent() {
  return "Developer=Morvane\r\n"
         "H-page=https://github.com/ddsdial/ddsdial\r\n"
         "COM=COM7\r\n"
         "F=3000000\r\n"
         "\r\n";
}

void CreateDefaultSettings(const std::string& path) { ReplaceFile(path, DefaultSettingsContent()); }

TSettings LoadSettings(const std::string& path) { return TSettings::Parse(ReadWholeFile(path)); }

void SaveSettings(const std::string& path, const TSettings& settings) {
  const std::string bytes = settings.Serialize();
  // The bytes on disk are not written again: nothing is renamed or synced,
  // and a settings.ini that is a symbolic link stays one.
  if (FileExists(path)) {
    try {
      if (ReadWholeFile(path) == bytes) return;
    } catch (const EFileError&) {
      // Unreadable or held: the replace below meets the same cause and
      // reports it as the save's failure.
    }
  }
  ReplaceFile(path, bytes);
}

}  // namespace app
