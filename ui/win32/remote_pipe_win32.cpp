#include "ui/win32/remote_pipe_win32.h"

// After our headers: <windows.h> has already come with them.
#include <sddl.h>

#include <algorithm>

#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::vector<BYTE> TokenUserSid(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, info.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  std::vector<BYTE> out(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

std::vector<BYTE> ProcessUserSid(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  Handle owned(token);
  return TokenUserSid(token);
}

// The user this process runs as; empty when the system does not say.
const std::vector<BYTE>& OurSid() {
  static const std::vector<BYTE> sid = ProcessUserSid(::GetCurrentProcess());
  return sid;
}

std::string SidText(const std::vector<BYTE>& sid) {
  if (sid.empty()) return {};
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(const_cast<BYTE*>(sid.data()), &text)) return {};
  std::string out = text;
  ::LocalFree(text);
  return out;
}

app::TRemoteReply Unreachable(std::string why) { return {app::TRemoteReply::Unreachable, std::move(why)}; }

ULONGLONG Now() { return ::GetTickCount64(); }

// One overlapped read or write on h, to its end or until the deadline; a
// transfer still running then is cancelled, and waited for, since it writes
// into data and ov. error: why it failed, ERROR_TIMEOUT when it ran out.
bool Transfer(HANDLE h, bool write, char* data, DWORD size, ULONGLONG deadline, DWORD& done, DWORD& error) {
  done = 0;
  Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.get()) {
    error = ::GetLastError();
    return false;
  }
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  const BOOL started = write ? ::WriteFile(h, data, size, nullptr, &ov) : ::ReadFile(h, data, size, nullptr, &ov);
  if (!started && ::GetLastError() != ERROR_IO_PENDING) {
    error = ::GetLastError();
    return false;
  }
  const ULONGLONG now = Now();
  const auto left = static_cast<DWORD>(deadline > now ? deadline - now : 0);
  if (::WaitForSingleObject(ov.hEvent, left) != WAIT_OBJECT_0) {
    ::CancelIo(h);
    ::GetOverlappedResult(h, &ov, &done, TRUE);
    error = ERROR_TIMEOUT;
    return false;
  }
  if (!::GetOverlappedResult(h, &ov, &done, FALSE)) {
    error = ::GetLastError();
    return false;
  }
  return true;
}

// The window closed our end: it turned the connection away (too many at
// once) or it went meanwhile.
bool TurnedAway(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

std::wstring CanonicalFolder(const std::string& folder) {
  std::wstring path = FromUtf8(folder);
  if (const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr)) {
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got > 0 && got < n) path = full.substr(0, got);
  }
  // Short names (PROGRA~1) are the same folder; a folder that is not there
  // keeps the names it was given.
  if (const DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0)) {
    std::wstring full(n, L'\0');
    const DWORD got = ::GetLongPathNameW(path.c_str(), full.data(), n);
    if (got > 0 && got < n) path = full.substr(0, got);
  }
  const auto isRoot = [&] { return path.size() == 3 && path[1] == L':'; };
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && !isRoot()) path.pop_back();
  // The invariant locale's capitals: the same for every user's settings.
  const int n =
      ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return path;
  std::wstring upper(static_cast<size_t>(n), L'\0');
  ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()), upper.data(), n);
  return upper;
}

std::string PipeNameFor(const std::string& programFolder) {
  const std::string sid = SidText(OurSid());
  if (sid.empty()) return {};
  return "\\\\.\\pipe\\ddsdial-" + sid + "-" + app::RemoteChannelKey(ToUtf8(CanonicalFolder(programFolder)));
}

TPeer PeerOf(HANDLE pipe, bool server) {
  ULONG pid = 0;
  const BOOL known = server ? ::GetNamedPipeClientProcessId(pipe, &pid) : ::GetNamedPipeServerProcessId(pipe, &pid);
  if (!known) return TurnedAway(::GetLastError()) ? TPeer::gone : TPeer::otherUser;
  if (OurSid().empty()) return TPeer::otherUser;
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.get()) return TPeer::otherUser;
  std::vector<BYTE> sid = ProcessUserSid(process.get());
  return !sid.empty() && ::EqualSid(sid.data(), const_cast<BYTE*>(OurSid().data())) ? TPeer::ourUser : TPeer::otherUser;
}

TPipeChannel::TPipeChannel() {
  owner_ = OurSid();
  if (owner_.empty()) return;
  // One entry: this user may read and write, and so connect and make
  // further instances (FILE_CREATE_PIPE_INSTANCE is in FILE_GENERIC_WRITE).
  // Nobody else gets anything, administrators and the system included.
  acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + owner_.size());
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION);
  ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE, owner_.data());
  ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
  // The user as owner even where the system would make the Administrators
  // group the owner (an elevated window).
  ::SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE);
  ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
}

TPipeChannel::~TPipeChannel() {
  if (first_ != INVALID_HANDLE_VALUE) ::CloseHandle(first_);
  if (ownerMutex_) ::CloseHandle(ownerMutex_);
}

TPipeChannel::TResult TPipeChannel::Open(const std::string& pipeName, std::string& why) {
  name_ = pipeName;
  if (name_.empty() || owner_.empty()) {
    why = "the user this window runs as cannot be told";
    return Failed;
  }
  // The owner's mark beside the pipe, in this session's namespace: Wine
  // takes FILE_FLAG_FIRST_PIPE_INSTANCE and makes a second first instance
  // all the same. A mutex of that name that exists already, or that is
  // another user's, is another owner's.
  const std::string mark = "Local\\" + name_.substr(name_.find_last_of('\\') + 1);
  SECURITY_ATTRIBUTES sa{sizeof(sa), &descriptor_, FALSE};
  ownerMutex_ = ::CreateMutexA(&sa, FALSE, mark.c_str());
  if (!ownerMutex_ || ::GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD err = ::GetLastError();
    if (ownerMutex_) ::CloseHandle(ownerMutex_);
    ownerMutex_ = nullptr;
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_ACCESS_DENIED) return TakenByAnother;
    why = mark + ": " + SystemErrorText(err);
    return Failed;
  }
  first_ = Create(true);
  if (first_ != INVALID_HANDLE_VALUE) return Owned;
  const DWORD err = ::GetLastError();
  ::CloseHandle(ownerMutex_);
  ownerMutex_ = nullptr;
  // The first instance exists already: another window made it, and it keeps
  // the channel. (A pipe of that name made by another user is refused the
  // same way, and the scripts' end never talks to it.)
  if (err == ERROR_ACCESS_DENIED || err == ERROR_PIPE_BUSY) return TakenByAnother;
  why = name_ + ": " + SystemErrorText(err);
  return Failed;
}

HANDLE TPipeChannel::TakeFirst() {
  const HANDLE h = first_;
  first_ = INVALID_HANDLE_VALUE;
  return h;
}

HANDLE TPipeChannel::NewInstance() { return Create(false); }

HANDLE TPipeChannel::Create(bool first) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), &descriptor_, FALSE};
  // Only the first instance may make the pipe: when it exists, that one is
  // another window's. Its buffers take a whole request and a whole answer,
  // so neither end waits for the other to read.
  const DWORD access = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return ::CreateNamedPipeA(name_.c_str(), access,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, app::kRemoteAnswerMax, app::kRemoteRequestMax, 0, &sa);
}

TChannelClaim ClaimChannel(const std::string& programFolder) {
  TChannelClaim claim;
  claim.channel = std::make_unique<TPipeChannel>();
  claim.result = claim.channel->Open(PipeNameFor(programFolder), claim.why);
  if (claim.result != TPipeChannel::Owned) claim.channel.reset();
  return claim;
}

app::TRemoteReply Exchange(const std::string& programFolder, const std::string& request, bool lendForeground) {
  const std::string name = PipeNameFor(programFolder);
  if (name.empty()) return Unreachable("the user this process runs as cannot be told");
  const ULONGLONG connectBy = Now() + app::kRemoteConnectMs;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (;;) {
    // Identification only: the window may ask who we are, never act as us.
    h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return {app::TRemoteReply::NoWindow, programFolder};
    if (err == ERROR_ACCESS_DENIED) return Unreachable(name + " is served by another user");
    if (err != ERROR_PIPE_BUSY) return Unreachable(name + ": " + SystemErrorText(err));
    // Every instance is taken for a moment; the window makes the next one.
    const ULONGLONG now = Now();
    if (now >= connectBy) return Unreachable("the window takes no connection");
    ::WaitNamedPipeA(name.c_str(), static_cast<DWORD>(connectBy - now));
  }
  Handle pipe(h);
  constexpr char kTurnedAway[] = "the window closed the connection without an answer";
  switch (PeerOf(h, false)) {
    case TPeer::ourUser:
      break;
    case TPeer::otherUser:
      return Unreachable(name + " is served by another user");
    case TPeer::gone:
      return Unreachable(kTurnedAway);
  }
  if (ULONG pid = 0; lendForeground && ::GetNamedPipeServerProcessId(h, &pid)) ::AllowSetForegroundWindow(pid);

  std::string out = request;
  DWORD done = 0, error = 0;
  if (!Transfer(h, true, out.data(), static_cast<DWORD>(out.size()), Now() + app::kRemoteConnectMs, done, error) ||
      done != out.size()) {
    if (TurnedAway(error)) return Unreachable(kTurnedAway);
    if (error == ERROR_TIMEOUT) return Unreachable("the window takes no request");
    return Unreachable("cannot send the request: " + SystemErrorText(error));
  }

  std::string answer;
  const ULONGLONG answerBy = Now() + app::kRemoteAnswerMs;
  for (;;) {
    const size_t eol = answer.find('\n');
    if (eol != std::string::npos) return {app::TRemoteReply::Answered, answer.substr(0, eol)};
    if (answer.size() >= app::kRemoteAnswerMax) return Unreachable("the answer is too long");
    char buf[512];
    const auto want = static_cast<DWORD>(std::min(sizeof buf, app::kRemoteAnswerMax - answer.size()));
    if (!Transfer(h, false, buf, want, answerBy, done, error)) {
      if (TurnedAway(error)) return Unreachable(kTurnedAway);
      if (error == ERROR_TIMEOUT) {
        return Unreachable("no answer within " + std::to_string(app::kRemoteAnswerMs / 1000) + " s");
      }
      return Unreachable(SystemErrorText(error));
    }
    answer.append(buf, done);
  }
}

}  // namespace win32ui
