// The socket error texts, a string table held as data: WinSock error number, text number, and
// the text in Chinese and in English.
#pragma once

#include <cstddef>

struct SocketErrorText {
  int code;         // WinSock error number
  int text_number;  // number of the text in the string table
  const char* text;
  const char* english;
};

extern const SocketErrorText kSocketErrorTexts[];
extern const std::size_t kSocketErrorTextCount;
