// The settings-file operations on Windows, on the wide calls: every path is
// the program's UTF-8 (app/win32/utf8_win32.h), so a folder named in any
// script works whatever the system's ANSI code page. The sharing rules are
// the share modes of CreateFileW itself; the atomic save is ReplaceFileW,
// the call Windows has for putting a freshly written file in the place of
// another, keeping its attributes, owner and access rights.
#include <windows.h>
// <windows.h> maps ReplaceFile to ReplaceFileW; ours is app::ReplaceFile.
#undef ReplaceFile
#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_errors.h"
#include "app/file_io.h"
#include "app/win32/settings_folder_win32.h"
#include "app/win32/system_error_win32.h"
#include "app/win32/utf8_win32.h"

namespace app {

std::string SystemErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? "System error " + std::to_string(error) : out;
}

namespace {

std::wstring Wide(const std::string& path) { return WideFromUtf8(path); }

// The folder of a file name, up to and including its last separator.
std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The reason a file operation failed: the program's own words for a file
// another program holds, the system's text for the rest.
std::string Reason(DWORD err) {
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) return FileFaultText(TFileFault::Held);
  return SystemErrorText(err);
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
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

// The file's owner is the user this program runs as: the token's user, or
// the owner the token gives what it creates (an elevated administrator's
// files belong to the Administrators group).
bool OwnedByUs(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      ::GetTokenInformation(token, kind, nullptr, 0, &size);
      std::vector<BYTE> info(size);
      if (size == 0 || !::GetTokenInformation(token, kind, info.data(), size, &size)) continue;
      PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
      if (::EqualSid(owner, sid)) ours = true;
    }
    ::CloseHandle(token);
  }
  ::LocalFree(sd);
  return ours;
}

// A leftover is ours when it is a plain file of this user that nobody has
// open: a save writes its temporary file with share mode 0, so a save in
// progress keeps this open from succeeding. Anything else is not touched.
TLeftover RemoveLeftover(const std::string& tmpPath, DWORD& error) {
  const DWORD attr = ::GetFileAttributesW(Wide(tmpPath).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? TLeftover::None : TLeftover::NotOurs;
  }
  if (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return TLeftover::NotOurs;
  // The link itself, were it one by now, not what it leads to.
  Handle h(::CreateFileW(Wide(tmpPath).c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_SHARING_VIOLATION) return TLeftover::InUse;
    return err == ERROR_FILE_NOT_FOUND ? TLeftover::None : TLeftover::NotOurs;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      ::GetFileType(h.get()) != FILE_TYPE_DISK || !OwnedByUs(h.get())) {
    return TLeftover::NotOurs;
  }
  // Through the handle that was checked, so nothing swapped in by name goes.
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &remove, sizeof remove)) {
    error = ::GetLastError();
    return TLeftover::Failed;
  }
  return TLeftover::Removed;
}

// The full name the system gives what a handle has open, in UTF-8 and
// without the \\?\ of a long name; empty when it will not say.
std::string FinalPath(HANDLE h) {
  std::wstring name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) return Utf8FromWide(L"\\\\" + name.substr(8));
      if (name.rfind(L"\\\\?\\", 0) == 0) return Utf8FromWide(name.substr(4));
      return Utf8FromWide(name);
    }
    name.resize(n);
  }
  return {};
}

// Opens a file or a folder for its name only, following links.
HANDLE OpenForItsName(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Where a settings file leads: the path itself, unless the system puts the
// file it opens elsewhere than in the path's own folder under the path's
// name, as it does for a symbolic link (Windows' own, and a Linux one that
// Wine shows as a plain file). Comparing with the folder's own full name
// keeps a plain file's path as it is, whatever a mapped drive or a short
// name would make of it. Nothing there, or no name to be had: the path.
std::string LinkEnd(const std::string& path) {
  Handle file(OpenForItsName(path));
  if (!file.valid()) return path;
  const std::string end = FinalPath(file.get());
  const std::string folder = FolderOf(path);
  Handle dir(OpenForItsName(folder.empty() ? std::string(".") : folder));
  std::string here = dir.valid() ? FinalPath(dir.get()) : std::string();
  if (end.empty() || here.empty()) return path;
  if (here.back() != '\\') here += '\\';
  const std::wstring a = Wide(end), b = Wide(here + path.substr(folder.size()));
  const bool same = ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                           TRUE) == CSTR_EQUAL;
  return same ? path : end;
}

// The file rewritten where it is, for a folder that takes no temporary file:
// emptied, written and flushed to disk, through the handle the save holds
// with share mode 0.
void RewriteInPlace(const std::string& file, HANDLE h, const std::string& bytes) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(h) || !WriteAll(h, bytes) ||
      !::FlushFileBuffers(h)) {
    FailFile(TFileOp::Create, file, Reason(::GetLastError()));
  }
}

// The folder takes no new file: its access rights, a read-only share or a
// locked medium.
bool FolderRefuses(DWORD err) { return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT; }

}  // namespace

std::string ExecutablePath() {
  // MAX_PATH is enough for any ordinary install; a longer folder comes back
  // cut off, and a cut name would put the settings somewhere else entirely.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return Utf8FromWide(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

std::string SettingsFolder() {
  const SettingsFolderChoice& choice = ProcessSettingsFolder();
  // %APPDATA%\ddsdial\ is made at the first start; should that fail,
  // creating settings.ini in it says so with the path.
  if (!settings::BesideTheProgram(choice.place)) MakeSettingsFolder(choice.folder);
  return choice.folder;
}

bool FileExists(const std::string& path) {
  const DWORD attr = ::GetFileAttributesW(Wide(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
    FailFile(TFileOp::Open, path, TFileFault::Directory);
  // Others may read along; one who writes keeps us out, and we keep out writers.
  Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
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
  // A link is followed: the file where it leads is replaced, its temporary
  // file beside it, and the link stays.
  const std::string file = LinkEnd(path);
  const std::wstring wide = Wide(file);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  const bool exists = attr != INVALID_FILE_ATTRIBUTES;
  // Share mode 0 from here to the replace: fails while anybody at all has
  // the file open, and keeps everybody out while the new bytes are written.
  Handle old(INVALID_HANDLE_VALUE);
  if (exists) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) FailFile(TFileOp::Create, file, TFileFault::Directory);
    // Checked by hand: the replace below would give a bare "access denied".
    if (attr & FILE_ATTRIBUTE_READONLY) FailFile(TFileOp::Create, file, TFileFault::ReadOnly);
    old.Reset(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!old.valid()) FailFile(TFileOp::Create, file, Reason(::GetLastError()));
  } else {
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) FailFile(TFileOp::Create, file, Reason(err));
  }

  // One fixed name beside the target (a rename within one folder never
  // copies, and the folder's own rights decide whether we may write there):
  // a kill before the replace leaves this one file, and the next save clears
  // it before it makes its own.
  const std::string tmpPath = file + kTemporarySuffix;
  const std::wstring tmpWide = Wide(tmpPath);
  DWORD error = 0;
  const TLeftover leftover = RemoveLeftover(tmpPath, error);
  // Ours, but the folder will not let it go: no temporary file can be made
  // there either.
  if (leftover == TLeftover::Failed && exists && FolderRefuses(error)) return RewriteInPlace(file, old.get(), bytes);
  RequireNoLeftover(leftover, file, leftover == TLeftover::Failed ? Reason(error) : std::string());
  // CREATE_NEW fails on anything at the name. Share mode 0 until it is
  // closed: while another copy of the program still writes its temporary
  // file, nothing can open it, move it into place or remove it, so only a
  // whole file is ever moved.
  Handle tmp(::CreateFileW(tmpWide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!tmp.valid()) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) FailFile(TFileOp::Create, file, TFileFault::Held);
    if (FolderRefuses(err)) {
      // A file the user may write in a folder that takes no new file (one
      // of Program Files, a share or a stick that is read-only but for it).
      if (exists) return RewriteInPlace(file, old.get(), bytes);
      FailFile(TFileOp::Create, file, TFileFault::FolderNotWritable, FolderOf(file));
    }
    FailFile(TFileOp::Create, file, Reason(err));
  }
  auto fail = [&](DWORD err) {
    tmp.Close();
    ::DeleteFileW(tmpWide.c_str());
    FailFile(TFileOp::Create, file, Reason(err));
  };
  if (!WriteAll(tmp.get(), bytes)) fail(::GetLastError());
  if (!::FlushFileBuffers(tmp.get())) fail(::GetLastError());
  if (!tmp.Close()) fail(::GetLastError());

  // The replace opens the file itself.
  old.Close();
  const BOOL ok =
      exists ? ::ReplaceFileW(wide.c_str(), tmpWide.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : ::MoveFileExW(tmpWide.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!ok) fail(::GetLastError());
}

void RemoveLeftoverTemporary(const std::string& path) {
  DWORD error = 0;
  RemoveLeftover(LinkEnd(path) + kTemporarySuffix, error);
}

}  // namespace app
