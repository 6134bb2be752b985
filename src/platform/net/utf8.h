// The one UTF-8 check of the program: whether bytes are well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF), and where a text may be cut without splitting a
// character. Names from a server stay bytes; this only decides how they are drawn and cut.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

bool valid_utf8(std::string_view s);
// The largest length <= max that does not end inside a UTF-8 sequence (s.size() when it fits).
std::size_t utf8_cut(std::string_view s, std::size_t max);

}  // namespace plat
