#include "engine/result.h"

#include <cstring>
#include <utility>

Result Result::Ok() { return Result(); }

Result Result::ServerReply(int code, std::string text) {
  Result r;
  r.kind_ = ResultKind::kServerReply;
  r.code_ = code;
  r.text_ = std::move(text);
  return r;
}

Result Result::LocalIo(int err, std::string path, std::string action) {
  Result r;
  r.kind_ = ResultKind::kLocalIo;
  r.code_ = err;
  r.path_ = std::move(path);
  r.text_ = std::move(action);
  return r;
}

Result Result::Network(std::string detail) {
  Result r;
  r.kind_ = ResultKind::kNetwork;
  r.text_ = std::move(detail);
  return r;
}

Result Result::Tls(std::string detail) {
  Result r;
  r.kind_ = ResultKind::kTls;
  r.text_ = std::move(detail);
  return r;
}

Result Result::Cancelled() {
  Result r;
  r.kind_ = ResultKind::kCancelled;
  return r;
}

Result Result::TimedOut() {
  Result r;
  r.kind_ = ResultKind::kTimedOut;
  return r;
}

std::string Result::Message() const {
  switch (kind_) {
    case ResultKind::kOk:
      return "ok";
    case ResultKind::kServerReply:
      // The reply line starts with its code already.
      return text_.empty() ? std::to_string(code_) : text_;
    case ResultKind::kLocalIo: {
      std::string m = text_.empty() ? std::string("cannot use") : "cannot " + text_;
      if (!path_.empty()) m += " " + path_;
      return m + ": " + std::strerror(code_);
    }
    case ResultKind::kNetwork:
    case ResultKind::kTls:
      return text_;
    case ResultKind::kCancelled:
      return "cancelled";
    case ResultKind::kTimedOut:
      return "connection timed out";
  }
  return {};
}
