// What an engine operation came to, for the caller to look at: done, or why not -- the server's
// refusal (its code and text), a local file error (errno and path), the network, TLS or the
// certificate, the user's cancel, the time-out, or a request that was never sent. The kinds stay
// apart: a receive that failed on this side is never mistaken for a server's 4xx.
#pragma once

#include <string>
#include <utility>

enum class ResultKind {
  kOk,
  kServerReply,   // the server refused or failed (its reply's code and text)
  kLocalIo,       // a local file or folder (errno, the path, what was being done)
  kNetwork,       // a socket, the resolver, a lost connection, a data connection cut short
  kTls,           // a TLS handshake or stream, a certificate not trusted
  kCancelled,     // the user, a signal, or a close ended it
  kTimedOut,      // the profile's time-out ended it
  kNotStarted,    // nothing went to the server: not connected, busy, a command not fit to send
  kNotSupported,  // the connection has no such operation
};

class [[nodiscard]] Result {
 public:
  Result() = default;  // ok
  static Result Ok() { return {}; }
  // Done, as a reply said so: its code and text stay readable.
  static Result OkReply(int code, std::string text);
  static Result ServerReply(int code, std::string text);
  // `action` is what was being done to `path` ("create", "write", "open"); `err` is errno (0 when
  // none applies). `detail`, when given, is the whole explanation ("symbolic link not followed:
  // /d/sub"), else the system's text for `err` says why.
  static Result LocalIo(int err, std::string path, std::string action = {},
                        std::string detail = {});
  static Result Network(std::string detail);
  static Result Tls(std::string detail);
  static Result Cancelled();
  static Result TimedOut();
  static Result NotStarted(std::string why);
  static Result NotSupported(std::string what);

  bool ok() const { return kind_ == ResultKind::kOk; }
  explicit operator bool() const { return ok(); }
  ResultKind kind() const { return kind_; }
  // The server's code and text (kServerReply, and kOk when a reply said done); 0 / empty else.
  int reply_code() const { return kind_ == ResultKind::kLocalIo ? 0 : code_; }
  const std::string& reply_text() const { return text_; }
  int error_number() const { return kind_ == ResultKind::kLocalIo ? code_ : 0; }  // errno
  const std::string& path() const { return path_; }
  const std::string& action() const { return action_; }  // kLocalIo: "open", "create", ...
  // What the network, TLS or the refusal to start said (kNetwork, kTls, kNotStarted, ...).
  const std::string& detail() const { return kind_ == ResultKind::kServerReply ? empty_ : text_; }
  // A sentence for the user: "cannot create /x/y: No such file or directory", "550 No such
  // file", "connection timed out", "cancelled".
  std::string Message() const;

 private:
  Result(ResultKind kind, int code, std::string text, std::string path = {},
         std::string action = {})
      : kind_(kind),
        code_(code),
        text_(std::move(text)),
        path_(std::move(path)),
        action_(std::move(action)) {}

  ResultKind kind_ = ResultKind::kOk;
  int code_ = 0;        // reply code, or errno for kLocalIo
  std::string text_;    // reply text, or the detail
  std::string path_;    // kLocalIo
  std::string action_;  // kLocalIo
  static const std::string empty_;
};

// A name for the kind, for logs and test output ("server reply", "local I/O", ...).
const char* ResultKindName(ResultKind kind);

// A value with its result, for the calls that produce something (a listing, the current
// folder). `value` is meaningful only when `result` is ok.
template <class T>
struct [[nodiscard]] ResultOf {
  Result result;
  T value{};
  bool ok() const { return result.ok(); }
};
