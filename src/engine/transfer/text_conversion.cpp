#include "engine/transfer/text_conversion.h"

#include <cstring>

// Both converters move whole runs between line ends with memchr/memmove: a text transfer runs
// at memory speed rather than byte by byte.

std::size_t CrLfToLf::Convert(char* data, std::size_t len) {
  emit_cr_first = false;
  if (len == 0) return 0;
  if (held_cr) {
    held_cr = false;
    // The held CR was a lone one: the caller writes it before this block.
    if (data[0] != '\n') emit_cr_first = true;
  }
  std::size_t out = 0;
  std::size_t p = 0;
  while (p < len) {
    const void* hit = std::memchr(data + p, '\r', len - p);
    std::size_t cr = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : len;
    std::size_t run = cr - p;
    if (out != p && run > 0) std::memmove(data + out, data + p, run);
    out += run;
    if (cr == len) break;
    if (cr + 1 == len) {
      held_cr = true;  // decided by the next block
      break;
    }
    if (data[cr + 1] != '\n') data[out++] = '\r';  // a lone CR stays
    p = cr + 1;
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
  std::size_t p = 0;
  while (p < len) {
    const void* hit = std::memchr(data + p, '\n', len - p);
    std::size_t lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : len;
    std::size_t run = lf - p;
    if (run > 0) {
      std::memcpy(out + o, data + p, run);
      o += run;
      last_was_cr = data[lf - 1] == '\r';
    }
    if (lf == len) break;
    if (!last_was_cr) out[o++] = '\r';
    out[o++] = '\n';
    last_was_cr = false;
    p = lf + 1;
  }
  return o;
}
