// TYPE A line ends: the network form is CR LF, the local text form LF. Both converters keep
// their state across blocks so a CR LF pair split between two blocks is handled.
#pragma once

#include <cstddef>

// CR LF -> LF, in place; returns the new length. A CR at the end of a block is held back until
// the next block shows whether an LF follows; Finish() gives it back at the end of the data.
struct CrLfToLf {
  bool held_cr = false;
  // Set by Convert when the CR held from the previous block was a lone CR: write one '\r'
  // before the converted block.
  bool emit_cr_first = false;
  std::size_t Convert(char* data, std::size_t len);
  // 1 and '\r' in *out when a CR is still held at the end of the data, else 0.
  std::size_t Finish(char* out);
};

// LF -> CR LF; an LF already preceded by CR (also across blocks) is left alone. `out` needs room
// for 2 * len bytes; returns the length written.
struct LfToCrLf {
  bool last_was_cr = false;
  std::size_t Convert(const char* data, std::size_t len, char* out);
};
