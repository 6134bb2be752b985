// The dialog templates made once per interface language.
#pragma once

#include <array>
#include <optional>

#include "engine/text/strings.h"
#include "platform/qt/dialog.h"

namespace res {

// One copy of a dialog template per language, made by `make` the first time it is asked for.
template <plat::DialogTemplate (*Make)()>
const plat::DialogTemplate& TemplateForLanguage() {
  static std::array<std::optional<plat::DialogTemplate>, kLanguageCount> made;
  auto& slot = made[static_cast<int>(CurrentLanguage())];
  if (!slot) slot = Make();
  return *slot;
}

}  // namespace res
