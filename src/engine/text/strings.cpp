#include "engine/text/strings.h"

#include <array>
#include <optional>

namespace res {

namespace {
Language g_language = Language::kChinese;

// Each table indexed by id, built from its entries the first time it is used.
const std::array<const char*, kStrCount>& IndexOf(Language language) {
  static std::array<std::optional<std::array<const char*, kStrCount>>, kLanguageCount> index;
  auto& slot = index[static_cast<int>(language)];
  if (!slot) {
    slot.emplace();
    slot->fill("");
    for (const StringEntry& e :
         language == Language::kEnglish ? EnglishStrings() : ChineseStrings()) {
      const int i = static_cast<int>(e.id);
      if (i >= 0 && i < kStrCount && e.text) (*slot)[i] = e.text;
    }
  }
  return *slot;
}
}  // namespace

Language CurrentLanguage() { return g_language; }
void SetLanguage(Language language) { g_language = language; }

const char* TextIn(Language language, Str id) {
  const int i = static_cast<int>(id);
  if (i < 0 || i >= kStrCount) return "";
  return IndexOf(language)[i];
}

const char* Text(Str id) { return TextIn(g_language, id); }

std::string TextWith(Str id, std::string_view arg) {
  std::string text = Text(id);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace res
