// The settings-file operations on Windows. The sharing rules are the share
// modes of CreateFileA itself; the atomic save is ReplaceFileA, the call
// Windows has for putting a freshly written file in the place of another.
#include <windows.h>
// <windows.h> maps ReplaceFile to ReplaceFileA; ours is app::ReplaceFile.
#undef ReplaceFile

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_errors.h"
#include "app/file_io.h"

namespace app {
namespace {

// The system's own text for an error, in the ANSI code page like every other
// text of the program, without the line end and full stop it comes with.
std::string Reason(DWORD err) {
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) return FileFaultText(TFileFault::Held);
  char* text = nullptr;
  DWORD n =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : std::string();
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "System error " + std::to_string(err) : out;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    bool ok = true;
    if (valid()) ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

// A new, unique file beside the target: a rename within one folder never
// copies, and the folder's own rights decide whether we may write there.
HANDLE CreateTemporary(const std::string& path, std::string& tmpPath) {
  static unsigned counter = 0;
  for (;;) {
    char suffix[32];
    ::wsprintfA(suffix, ".%lx-%x.tmp", ::GetCurrentProcessId(), ++counter);
    tmpPath = path + suffix;
    HANDLE h = ::CreateFileA(tmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
  }
}

}  // namespace

std::string ExecutablePath() {
  // MAX_PATH is enough for any ordinary install; a longer folder comes back
  // cut off, and a cut name would put the settings somewhere else entirely.
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return std::string(buf.data(), n);
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

std::string ProgramDirectory() {
  std::string exe = ExecutablePath();
  auto cut = exe.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

bool FileExists(const std::string& path) {
  DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string& path) {
  DWORD attr = ::GetFileAttributesA(path.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
    FailFile(TFileOp::Open, path, TFileFault::Directory);
  // Others may read along; one who writes keeps us out, and we keep out writers.
  Handle h(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
  if (!h.valid()) FailFile(TFileOp::Open, path, Reason(::GetLastError()));
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) FailFile(TFileOp::Open, path, TFileFault::NotRegular);
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      FailFile(TFileOp::Read, path, Reason(::GetLastError()));
    }
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
  DWORD attr = ::GetFileAttributesA(path.c_str());
  bool exists = attr != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) FailFile(TFileOp::Create, path, TFileFault::Directory);
    // Checked by hand: the replace below would give a bare "access denied".
    if (attr & FILE_ATTRIBUTE_READONLY) FailFile(TFileOp::Create, path, TFileFault::ReadOnly);
    // Share mode 0: fails while anybody at all has the file open.
    Handle probe(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) FailFile(TFileOp::Create, path, Reason(::GetLastError()));
  } else {
    DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) FailFile(TFileOp::Create, path, Reason(err));
  }

  std::string tmpPath;
  Handle tmp(CreateTemporary(path, tmpPath));
  if (!tmp.valid()) FailFile(TFileOp::Create, path, Reason(::GetLastError()));
  auto fail = [&](DWORD err) {
    tmp.Close();
    ::DeleteFileA(tmpPath.c_str());
    FailFile(TFileOp::Create, path, Reason(err));
  };
  if (!WriteAll(tmp.get(), bytes)) fail(::GetLastError());
  if (!::FlushFileBuffers(tmp.get())) fail(::GetLastError());
  if (!tmp.Close()) fail(::GetLastError());

  BOOL ok =
      exists ? ::ReplaceFileA(path.c_str(), tmpPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : ::MoveFileExA(tmpPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!ok) fail(::GetLastError());
}

}  // namespace app
