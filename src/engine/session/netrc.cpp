/*
 * Turns .netrc text into a list of entries and picks the one for a host. A tokenizer moves through
 * the text once with a single position; the parser asks it for a keyword and then for its value,
 * so the order of calls decides how a word is read. Login, password and account words fill the
 * entry opened last.
 */
#include "engine/session/netrc.h"

#include "engine/text/text_case.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

class Tokens {
 public:
  // Keeps a view, not a copy: the text must outlive this object.
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token; nothing at the end of the text. "#" at the start of a token makes the rest
  // of its line a comment.
  std::optional<std::string> Next() {
    // Loops because more blanks or another comment may follow a comment line.
    for (;;) {
      while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] != '#') break;
      SkipLine();
    }
    std::string token;
    // Quotes count only at the start of a token. An empty pair gives an empty token, which is not
    // the end of the text.
    if (text_[at_] == '"') {
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
        char c = text_[at_];
        // Other escaped characters stand for themselves; a backslash that ends the text is kept.
        if (c == '\\' && at_ + 1 < text_.size()) {
          c = text_[++at_];
          if (c == 'n') c = '\n';
          if (c == 'r') c = '\r';
          if (c == 't') c = '\t';
        }
        token += c;
      }
      if (at_ < text_.size()) ++at_;  // the closing quote
      return token;
    }
    while (at_ < text_.size() && !IsBlank(text_[at_])) token += text_[at_++];
    return token;
  }

  // A macro's body: from the end of the "macdef NAME" line up to and with the next empty line.
  void SkipMacro() {
    SkipLine();
    while (at_ < text_.size()) {
      const std::size_t end = text_.find('\n', at_);
      const std::string_view line =
          text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
      at_ = end == std::string_view::npos ? text_.size() : end + 1;
      // The "\r" case is an empty line in a file with CRLF line ends.
      if (line.empty() || line == "\r") return;
    }
  }

 private:
  void SkipLine() {
    const std::size_t end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<NetrcEntry> ParseNetrc(std::string_view text) {
  std::vector<NetrcEntry> entries;
  Tokens tokens(text);
  while (std::optional<std::string> word = tokens.Next()) {
    if (*word == "machine" || *word == "default") {
      NetrcEntry e;
      e.is_default = *word == "default";
      if (!e.is_default) {
        std::optional<std::string> name = tokens.Next();
        if (!name) break;
        e.machine = *name;
      }
      entries.push_back(std::move(e));
      continue;
    }
    if (*word == "macdef") {
      static_cast<void>(tokens.Next());  // its name
      tokens.SkipMacro();
      continue;
    }
    const bool login = *word == "login", password = *word == "password",
               account = *word == "account";
    if (!login && !password && !account) continue;  // a word this reader does not know
    std::optional<std::string> value = tokens.Next();
    if (!value) break;
    // The value is already taken, so it cannot be read as the next keyword.
    if (entries.empty()) continue;  // before any machine: belongs to none
    NetrcEntry& e = entries.back();
    if (login) {
      // The flag tells an empty quoted login from a missing one.
      e.has_login = true;
      e.login = *value;
    } else if (password) {
      e.has_password = true;
      e.password = *value;
    } else {
      e.account = *value;
    }
  }
  return entries;
}

std::optional<NetrcEntry> FindNetrcEntry(const std::vector<NetrcEntry>& entries,
                                         std::string_view host, std::string_view login) {
  bool host_named = false;
  for (const NetrcEntry& e : entries) {
    if (e.is_default || !EqualsNoCase(e.machine, host)) continue;
    host_named = true;
    if (login.empty() || (e.has_login && e.login == login)) return e;
  }
  // The host is listed but not with this login: the default entry is for hosts that are not named.
  if (host_named) return std::nullopt;
  for (const NetrcEntry& e : entries)
    if (e.is_default && (login.empty() || (e.has_login && e.login == login))) return e;
  return std::nullopt;
}
