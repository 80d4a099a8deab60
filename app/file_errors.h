// The failures of the settings file's operations, worded once for both
// platforms' file layers (file_io_posix.cpp, file_io_win32.cpp), so the error
// box says the same on Linux and on Windows. Not for other callers: they see
// EFileError (app/file_io.h).
#pragma once

#include <string>

namespace app {

// What the program was doing with the file.
enum class TFileOp { Open, Read, Create };

// Reasons the program words itself; the system's own text covers the rest.
enum class TFileFault {
  Held,
  ReadOnly,
  OwnedByAnother,
  Directory,
  NotRegular,
  TemporaryInTheWay,
  DanglingLink,
  FolderNotWritable,
};

// The reason's text; where it names something (the owner, the link's
// target, the folder), detail takes the place of "{}" in it.
std::string FileFaultText(TFileFault fault, const std::string& detail = {});

// Throws EFileError: "Cannot <op> file "<path>". <reason>".
[[noreturn]] void FailFile(TFileOp op, const std::string& path, const std::string& reason);
[[noreturn]] void FailFile(TFileOp op, const std::string& path, TFileFault fault, const std::string& detail = {});

// What became of a leftover temporary file of an earlier save. Failed: it is
// ours but could not be removed.
enum class TLeftover { None, Removed, InUse, NotOurs, Failed };

// A save may go on only when no leftover stands in its way; otherwise throws
// EFileError for path, with failure as the reason of a Failed removal.
void RequireNoLeftover(TLeftover leftover, const std::string& path, const std::string& failure);

}  // namespace app
