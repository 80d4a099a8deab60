// The few file operations the settings file needs, with the sharing rules the
// program relies on: while the settings file is read, others may read it but
// not write it; while it is written, nobody else may have it.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

// A file operation failed; the message names the file and the reason.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Full file name of the running executable.
std::string ExecutablePath();
// The folder that holds settings.ini, ending in a path separator: on Windows
// the executable's folder (the file name up to and including its last
// separator); on Linux the same unless that folder neither holds a
// settings.ini nor can be written, as an installed copy's, whose settings
// then live in ~/.config/ddsdial/ (made here when it is missing).
std::string SettingsFolder();

// A file exists when the file system reports attributes for the path and
// they do not mark a directory.
bool FileExists(const std::string& path);

// All bytes of the file. Throws EFileError when it cannot be opened or read,
// or another program holds it for writing.
std::string ReadWholeFile(const std::string& path);

// Ends the name of the one temporary file a save writes beside the file.
inline constexpr char kTemporarySuffix[] = ".ddsdial-save";

// Replaces the file with exactly these bytes, all at once: a crash, a full
// disk or a kill leaves either the old file or the new one, never a part.
// Throws EFileError and leaves the old file as it was when the folder is not
// writable, the file is read-only, or another program holds it.
//
// The new bytes go into one temporary file beside it, path followed by
// kTemporarySuffix, renamed into place; a kill before the rename leaves that
// one file, which the next save removes first. Whatever else stands at that
// name (a link, a folder, a file of another user) is never followed nor
// removed: the save fails instead.
void ReplaceFile(const std::string& path, const std::string& bytes);

// Removes the temporary file a killed save left beside path, when it is one
// of ours and no save is writing it; anything else, and any failure, is left
// as it is. Start-up calls it, since it may have nothing to save.
void RemoveLeftoverTemporary(const std::string& path);

}  // namespace app
