// KORVEL.EXT: one entry per line, read in pieces of at most 9 characters.
#include "engine/transfer/extension_list.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/settings/settings.h"

std::vector<std::string> g_extensions;

namespace {

constexpr std::size_t kEntryMax = 9;  // characters kept per piece of a line
constexpr std::size_t kEntryMin = 2;  // shorter pieces are ignored
constexpr const char* kDefaultEntry = ".TXT";

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  const std::size_t off = text.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[off + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  }
  return true;
}

}  // namespace

namespace {

std::vector<std::string> ReadExtensionList(const std::string& ext_path) {
  std::vector<std::string> list;
  std::ifstream in(ext_path, std::ios::binary);
  if (!in) {
    list.emplace_back(kDefaultEntry);
    return list;
  }
  // A long line yields several entries, each of at most 9 characters, the way a fixed
  // 10-byte line buffer reads it; the line end (LF, or CR LF from a DOS copy) is dropped.
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::size_t pos = 0; pos < line.size(); pos += kEntryMax) {
      std::string piece = line.substr(pos, kEntryMax);
      if (piece.size() >= kEntryMin) list.push_back(std::move(piece));
    }
  }
  return list;
}

}  // namespace

void LoadExtensionList(const std::string& ext_path) { g_extensions = ReadExtensionList(ext_path); }

bool SaveExtensionList(const std::string& ext_path) {
  if (ext_path.empty()) return false;
  namespace fs = std::filesystem;
  const fs::path target(ext_path);
  fs::path temp = target;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& e : g_extensions) {
      if (e.size() >= kEntryMin) out << e << '\n';
    }
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

int IsAsciiName(const std::string& ext_path, std::string_view name) {
  // The file is read at every decision so that a list edited while connected applies at once;
  // into a list of this call's own, since queue workers decide on threads of their own.
  const std::vector<std::string> extensions = ReadExtensionList(ext_path);
  // A VMS version (LOGIN.COM;3) is not part of the extension.
  if (const std::size_t semi = name.find(';'); semi != std::string_view::npos)
    name = name.substr(0, semi);
  while (!name.empty() &&
         (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
    name.remove_suffix(1);
  for (const std::string& e : extensions) {
    if (EndsWithNoCase(name, e)) return 1;
  }
  return 0;
}
