/*
 * Builds the outcome of an engine operation through named factories and turns it into a sentence
 * for the user. The factories put a kind beside one integer and one text whose meaning depends on
 * that kind, so Message switches on it before it reads either. Replies and local file errors are
 * worded by helpers; the other kinds use their text or a fixed phrase.
 */
#include "engine/result.h"

#include "platform/net/local_file.h"

// detail() returns a reference, so a server reply needs an empty string that outlives the call.
const std::string Result::empty_;

Result Result::OkReply(int code, std::string text) {
  return Result(ResultKind::kOk, code, std::move(text));
}

Result Result::ServerReply(int code, std::string text) {
  return Result(ResultKind::kServerReply, code, std::move(text));
}

// errno goes into the code field and the detail into the text field; error_number() and
// reply_code() tell the two uses apart by kind.
Result Result::LocalIo(int err, std::string path, std::string action, std::string detail) {
  return Result(ResultKind::kLocalIo, err, std::move(detail), std::move(path), std::move(action));
}

Result Result::Network(std::string detail) {
  return Result(ResultKind::kNetwork, 0, std::move(detail));
}

Result Result::Tls(std::string detail) { return Result(ResultKind::kTls, 0, std::move(detail)); }

Result Result::Cancelled() { return Result(ResultKind::kCancelled, 0, {}); }

Result Result::TimedOut() { return Result(ResultKind::kTimedOut, 0, {}); }

Result Result::NotStarted(std::string why) {
  return Result(ResultKind::kNotStarted, 0, std::move(why));
}

Result Result::NotSupported(std::string what) {
  return Result(ResultKind::kNotSupported, 0, std::move(what));
}

namespace {

// A reply's last line starts with its code; a text without one gets it in front.
std::string ReplyMessage(int code, const std::string& text) {
  const std::string number = std::to_string(code);
  if (text.empty()) return "the server answered " + number;
  // With code 550, "No such file" becomes "550 No such file", and a text that already begins with
  // 550 stays as it is.
  if (code == 0 || text.compare(0, number.size(), number) == 0) return text;
  return number + " " + text;
}

// A detail is the whole explanation (it names what it needs to); without one the system's text
// for errno says why.
std::string LocalIoMessage(int err, const std::string& path, const std::string& action,
                           const std::string& detail) {
  const std::string what =
      action.empty() ? path : "cannot " + action + (path.empty() ? "" : " " + path);
  // A detail replaces the errno text: "open", "/a" and "is a folder" give "cannot open /a: is a
  // folder".
  if (!detail.empty()) return action.empty() ? detail : what + ": " + detail;
  const std::string why = err != 0 ? plat::file_error_text(err) : std::string();
  if (what.empty()) return why.empty() ? "local file error" : why;
  return why.empty() ? what : what + ": " + why;
}

}  // namespace

std::string Result::Message() const {
  switch (kind_) {
    case ResultKind::kOk:
      return text_.empty() ? "done" : text_;
    case ResultKind::kServerReply:
      return ReplyMessage(code_, text_);
    case ResultKind::kLocalIo:
      return LocalIoMessage(code_, path_, action_, text_);
    case ResultKind::kNetwork:
      return text_.empty() ? "network error" : text_;
    case ResultKind::kTls:
      return text_.empty() ? "TLS failed" : text_;
    case ResultKind::kCancelled:
      return "cancelled";
    case ResultKind::kTimedOut:
      return "connection timed out";
    case ResultKind::kNotStarted:
      return text_.empty() ? "not started" : text_;
    case ResultKind::kNotSupported:
      return text_.empty() ? "not supported" : text_ + ": not supported on this connection";
  }
  // No default label above: a kind added without its own case ends here with an empty message.
  return {};
}

const char* ResultKindName(ResultKind kind) {
  switch (kind) {
    case ResultKind::kOk:
      return "ok";
    case ResultKind::kServerReply:
      return "server reply";
    case ResultKind::kLocalIo:
      return "local I/O";
    case ResultKind::kNetwork:
      return "network";
    case ResultKind::kTls:
      return "TLS";
    case ResultKind::kCancelled:
      return "cancelled";
    case ResultKind::kTimedOut:
      return "timed out";
    case ResultKind::kNotStarted:
      return "not started";
    case ResultKind::kNotSupported:
      return "not supported";
  }
  return "?";
}
