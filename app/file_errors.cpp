#include "app/file_errors.h"

#include "app/file_io.h"

namespace app {
namespace {

struct FaultRow {
  TFileFault fault;
  const char* text;
};
constexpr FaultRow kFaults[] = {
    {TFileFault::Held, "The file is in use by another program"},
    // No write permission at all: for Windows the read-only attribute, for
    // Linux a file without a write bit, which binds root too.
    {TFileFault::ReadOnly, "Access is denied (the file is read-only)"},
    // A file another user owns and this one may not write, the state one run
    // with sudo leaves behind: its owner is what the user needs to know.
    {TFileFault::OwnedByAnother, "Access is denied (the file belongs to {})"},
    {TFileFault::Directory, "It is a directory"},
    {TFileFault::NotRegular, "It is not a regular file"},
    // The save's temporary name holds something the program did not leave
    // there: it is never removed, so the save cannot go on.
    {TFileFault::TemporaryInTheWay, "Another file stands where the program writes its temporary copy"},
    // settings.ini is a link whose chain ends at nothing: a save writes where
    // the link leads, never over the link.
    {TFileFault::DanglingLink, "It is a link to \"{}\", which does not exist"},
    // The file is new, or cannot be rewritten where it is, and its folder
    // takes no new file.
    {TFileFault::FolderNotWritable, "Access is denied (the folder \"{}\" cannot be written)"},
};

struct OpRow {
  TFileOp op;
  const char* verb;
};
constexpr OpRow kOps[] = {{TFileOp::Open, "open"}, {TFileOp::Read, "read"}, {TFileOp::Create, "create"}};

}  // namespace

std::string FileFaultText(TFileFault fault, const std::string& detail) {
  for (const FaultRow& row : kFaults) {
    if (row.fault != fault) continue;
    std::string text = row.text;
    if (const size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
  }
  return "";
}

void FailFile(TFileOp op, const std::string& path, const std::string& reason) {
  const char* verb = "";
  for (const OpRow& row : kOps) {
    if (row.op == op) verb = row.verb;
  }
  throw EFileError(std::string("Cannot ") + verb + " file \"" + path + "\". " + reason);
}

void FailFile(TFileOp op, const std::string& path, TFileFault fault, const std::string& detail) {
  FailFile(op, path, FileFaultText(fault, detail));
}

void RequireNoLeftover(TLeftover leftover, const std::string& path, const std::string& failure) {
  switch (leftover) {
    case TLeftover::None:
    case TLeftover::Removed:
      return;
    case TLeftover::InUse:
      FailFile(TFileOp::Create, path, TFileFault::Held);
    case TLeftover::NotOurs:
      FailFile(TFileOp::Create, path, TFileFault::TemporaryInTheWay);
    case TLeftover::Failed:
      FailFile(TFileOp::Create, path, failure);
  }
}

}  // namespace app
