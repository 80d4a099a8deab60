// settings.ini: the lines of the file in memory, looked up and stored by
// key, and written back whole after every change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The settings list: the file's lines in file order, as they stand.
class TSettings {
 public:
  TSettings() = default;
  explicit TSettings(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Cuts text into lines: CR LF, a lone CR and a lone LF each end a line;
  // the text ends at its first NUL byte.
  static TSettings Parse(std::string_view bytes);
  // Every line followed by CR LF, and nothing else.
  std::string Serialize() const;

  // The value of the first entry whose name equals key regardless of letter
  // case; empty when there is none.
  std::string Value(std::string_view key) const;
  // Replaces the first entry of key (written under this spelling of key), or
  // appends one; an empty value deletes the first entry instead.
  void Store(std::string_view key, std::string_view value);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // Index of the first line that is an entry of key, or -1.
  long Find(std::string_view key) const;

  std::vector<std::string> lines_;
};

// What a missing settings.ini is created with.
std::string DefaultSettingsContent();

// The file operations of start-up and of every change; each throws
// EFileError with a message for the user.
void CreateDefaultSettings(const std::string& path);
TSettings LoadSettings(const std::string& path);
// A save of the bytes already on disk writes nothing and cannot fail.
void SaveSettings(const std::string& path, const TSettings& settings);

}  // namespace app
