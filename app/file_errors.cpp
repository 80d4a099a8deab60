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
    {TFileFault::ReadOnly, "Access is denied (the file is read-only)"},
    {TFileFault::Directory, "It is a directory"},
    {TFileFault::NotRegular, "It is not a regular file"},
    // The save's temporary name holds something the program did not leave
    // there: it is never removed, so the save cannot go on.
    {TFileFault::TemporaryInTheWay, "Another file stands where the program writes its temporary copy"},
};

struct OpRow {
  TFileOp op;
  const char* verb;
};
constexpr OpRow kOps[] = {{TFileOp::Open, "open"}, {TFileOp::Read, "read"}, {TFileOp::Create, "create"}};

}  // namespace

const char* FileFaultText(TFileFault fault) {
  for (const FaultRow& row : kFaults) {
    if (row.fault == fault) return row.text;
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

void FailFile(TFileOp op, const std::string& path, TFileFault fault) { FailFile(op, path, FileFaultText(fault)); }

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
