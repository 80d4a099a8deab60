#include "app/line_session.h"

namespace app {

bool TLineSession::WantsInput() const { return !inputEnded_ && !hungUp_ && !Dropped() && !HasLine(); }

void TLineSession::Feed(std::string_view bytes) {
  if (inputEnded_ || hungUp_ || Dropped()) return;
  in_.append(bytes);
  // Every line in the buffer, and the unfinished one at its end, within
  // the limit; the LF counts towards it, so a line may hold one byte less.
  size_t start = 0;
  for (size_t eol; (eol = in_.find('\n', start)) != std::string::npos; start = eol + 1) {
    if (eol - start + 1 > lineMax_) overlong_ = true;
  }
  if (in_.size() - start >= lineMax_) overlong_ = true;
  if (overlong_) in_.clear();
}

void TLineSession::EndOfInput() {
  inputEnded_ = true;
  const size_t last = in_.rfind('\n');
  in_.erase(last == std::string::npos ? 0 : last + 1);
}

bool TLineSession::HasLine() const { return !hungUp_ && !Dropped() && in_.find('\n') != std::string::npos; }

void TLineSession::AnswerOne(const TSessionHandler& handler) {
  if (!HasLine()) return;
  const size_t eol = in_.find('\n');
  std::string_view line = std::string_view(in_).substr(0, eol);
  // A client on Windows may end its lines in CR LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const TSessionAnswer answer = handler(line);
  in_.erase(0, eol + 1);
  if (answer.hangUp) {
    hungUp_ = true;
    in_.clear();
  }
  // The bytes written already go here, where the buffer changes anyway.
  out_.erase(0, outStart_);
  outStart_ = 0;
  out_ += answer.bytes;
  if (out_.size() - outStart_ > outputMax_) backedUp_ = true;
}

void TLineSession::Written(size_t n) {
  outStart_ += n < out_.size() - outStart_ ? n : out_.size() - outStart_;
  if (outStart_ == out_.size()) {
    out_.clear();
    outStart_ = 0;
  }
}

bool TLineSession::Finished() const {
  if (Dropped()) return true;
  return (hungUp_ || (inputEnded_ && !HasLine())) && Output().empty();
}

}  // namespace app
