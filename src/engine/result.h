// What an engine call came to, as a value the caller must look at: ok, a refusal or failure
// from the server (its code and text), a local I/O error (errno and path), a network or TLS
// failure, cancelled, timed out; each with a message fit for the user.
#pragma once

#include <string>

enum class ResultKind { kOk, kServerReply, kLocalIo, kNetwork, kTls, kCancelled, kTimedOut };

class [[nodiscard]] Result {
 public:
  Result() = default;  // ok
  static Result Ok();
  static Result ServerReply(int code, std::string text);
  static Result LocalIo(int err, std::string path, std::string action = {});
  static Result Network(std::string detail);
  static Result Tls(std::string detail);
  static Result Cancelled();
  static Result TimedOut();

  bool ok() const { return kind_ == ResultKind::kOk; }
  explicit operator bool() const { return ok(); }
  ResultKind kind() const { return kind_; }
  int reply_code() const { return code_; }  // the server's code (also kept on kOk from a reply)
  const std::string& reply_text() const { return text_; }
  int error_number() const { return code_; }  // errno (kLocalIo)
  const std::string& path() const { return path_; }
  // "cannot create /x/y: No such file or directory", "550 No such file", "connection timed
  // out", "cancelled".
  std::string Message() const;

 private:
  ResultKind kind_ = ResultKind::kOk;
  int code_ = 0;
  std::string text_;  // the reply text, the network or TLS detail, or the local action
  std::string path_;
};

// A value with its result, for calls that produce something (a listing, the current folder).
template <class T>
struct [[nodiscard]] ResultOf {
  Result result;
  T value;
};
