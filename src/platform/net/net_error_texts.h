// The socket error texts, a string table held as data: the error, and its text in Chinese and
// in English. net_error_log_text (socket.h) reads it.
#pragma once

#include <cstddef>

#include "platform/net/socket.h"

namespace plat {

struct NetErrorText {
  NetError error;
  const char* text;
  const char* english;
};

extern const NetErrorText kNetErrorTexts[];
extern const std::size_t kNetErrorTextCount;

}  // namespace plat
