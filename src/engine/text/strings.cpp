#include "engine/text/strings.h"

#include <array>
#include <atomic>

namespace res {

namespace {
// Read by queue workers on their threads while the program's thread may set it.
std::atomic<Language> g_language{Language::kChinese};

// Each table indexed by id, built from its entries once, for both languages together (a static
// built once is safe when the first texts are asked from several threads at a time).
const std::array<const char*, kStrCount>& IndexOf(Language language) {
  using Index = std::array<const char*, kStrCount>;
  static const std::array<Index, kLanguageCount> index = [] {
    std::array<Index, kLanguageCount> all{};
    for (int l = 0; l < kLanguageCount; ++l) {
      all[l].fill("");
      for (const StringEntry& e :
           static_cast<Language>(l) == Language::kEnglish ? EnglishStrings() : ChineseStrings()) {
        const int i = static_cast<int>(e.id);
        if (i >= 0 && i < kStrCount && e.text) all[l][i] = e.text;
      }
    }
    return all;
  }();
  return index[static_cast<int>(language)];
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
