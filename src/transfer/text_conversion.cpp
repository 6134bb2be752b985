#include "transfer/text_conversion.h"

#include <cstdint>
#include <cstring>

// Both converters make one pass over a block, eight bytes at a time while a word holds no line
// end, byte by byte (without branches) through a word that does: short lines cost no more than
// long ones.

namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// True when any byte of `w` equals `byte`.
constexpr bool HasByte(std::uint64_t w, unsigned char byte) {
  const std::uint64_t x = w ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

std::uint64_t LoadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, kWord);
  return w;
}

}  // namespace

std::size_t CrLfToLf::Convert(char* data, std::size_t len) {
  emit_cr_first = false;
  if (len == 0) return 0;
  if (held_cr) {
    held_cr = false;
    // The held CR was a lone one: the caller writes it before this block.
    if (data[0] != '\n') emit_cr_first = true;
  }
  // Every byte but the last can see its successor; the last one decides with the next block.
  const std::size_t last = len - 1;
  std::size_t out = 0;
  std::size_t i = 0;
  while (i + kWord <= last) {
    const std::uint64_t w = LoadWord(data + i);
    if (!HasByte(w, '\r')) {
      std::memcpy(data + out, &w, kWord);  // out <= i: the word is already read
      out += kWord;
      i += kWord;
      continue;
    }
    for (const std::size_t end = i + kWord; i < end; ++i) {
      const char c = data[i];
      data[out] = c;
      out += !(c == '\r' && data[i + 1] == '\n');  // a CR before LF is dropped, a lone CR stays
    }
  }
  for (; i < last; ++i) {
    const char c = data[i];
    data[out] = c;
    out += !(c == '\r' && data[i + 1] == '\n');
  }
  if (data[last] == '\r') {
    held_cr = true;  // decided by the next block
  } else {
    data[out++] = data[last];
  }
  return out;
}

std::size_t CrLfToLf::Finish(char* out) {
  if (!held_cr) return 0;
  held_cr = false;
  out[0] = '\r';
  return 1;
}

std::size_t LfToCrLf::Convert(const char* data, std::size_t len, char* out) {
  std::size_t o = 0;
  std::size_t i = 0;
  bool cr = last_was_cr;
  while (i < len) {
    if (i + kWord <= len) {
      const std::uint64_t w = LoadWord(data + i);
      if (!HasByte(w, '\n')) {
        std::memcpy(out + o, &w, kWord);
        o += kWord;
        i += kWord;
        cr = data[i - 1] == '\r';
        continue;
      }
    }
    const std::size_t end = i + kWord < len ? i + kWord : len;
    for (; i < end; ++i) {
      const char c = data[i];
      out[o] = '\r';
      o += c == '\n' && !cr;  // an LF already after a CR (also across blocks) stays alone
      out[o++] = c;
      cr = c == '\r';
    }
  }
  last_was_cr = cr;
  return o;
}
