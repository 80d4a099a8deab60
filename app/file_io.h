// The few file operations the settings file needs, with the sharing rules the
// program relies on: while the settings file is read, others may read it but
// not write it; while it is written, nobody else may have it.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

// A file operation failed; the message names the file and the reason. Unlike
// the program's other texts it is UTF-8: it names the file as the system
// does (file names are UTF-8 on both systems), whatever its characters, and
// gives the system's reason in the system's own words.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Full file name of the running executable, in UTF-8 as every file name the
// program holds (on Windows converted from the wide calls' UTF-16; the
// files themselves are always reached through the wide calls).
std::string ExecutablePath();
// The folder that holds settings.ini, ending in a path separator: the
// executable's folder when it holds a settings.ini or can be written (the
// file name up to and including its last separator); otherwise the user's
// own folder for the program, made here when it is missing: on Linux
// ~/.config/ddsdial/ (also for an installed copy), on Windows
// %APPDATA%\ddsdial\ (base/settings_place.h).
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
// The file keeps its owner, its group and its mode (as root too, which
// gives the new file to the old one's owner). Throws EFileError and leaves
// the old file as it was when the file is read-only or this user may not
// write it, a new file's folder is not writable, or another program holds
// it; the message names the cause.
//
// A symbolic link (a chain of them, relative or not) is followed: the bytes
// go where it leads, and the link stays a link. One that leads to nothing is
// a failure; nothing is made at its end.
//
// The new bytes go into one temporary file beside the file, its path
// followed by kTemporarySuffix, renamed into place; a kill before the rename
// leaves that one file, which the next save removes first. Whatever else
// stands at that name (a link, a folder, a file of another user) is never
// followed nor removed: the save fails instead.
//
// Where that cannot be (the folder takes no new file, a user's own file in a
// folder he may not write into; or the file's owner cannot be kept), a file
// this user may write is rewritten in place instead: emptied, written and
// flushed to disk. That is not all at once, but it is the only way such a
// file can change at all.
void ReplaceFile(const std::string& path, const std::string& bytes);

// Removes the temporary file a killed save left beside path (beside where it
// leads, for a link), when it is one of ours and no save is writing it; anything else, and any failure, is left
// as it is. Start-up calls it, since it may have nothing to save.
void RemoveLeftoverTemporary(const std::string& path);

}  // namespace app
