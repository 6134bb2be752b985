/*
 * Lays out the transfer progress dialog: a status text on top, a bar below it, and the counter
 * beside Cancel at the bottom. The template is built on the first request for a language and
 * reused after that.
 */
#include "gui/resources/dlg_abort.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

namespace {
plat::DialogTemplate MakeAbort() {
  using plat::ControlKind;
  using res::Str;
  using res::Text;
  // The rows must fit a height of 64: the status text ends at 32, the bar runs from 34 to 44, and
  // Cancel from 48 to 62. The counter ends at 174, clear of Cancel at 182.
  return plat::DialogTemplate{
      "DLG_ABORT",
      Text(Str::kAbortCaption),
      230,
      64,
      {
          // Three lines: a long name with its size wraps to a third line.
          {ControlKind::Static, dlg_abort::kStatusText, Text(Str::kAbortInfo), 4, 4, 222, 28,
           plat::kStyleNoPrefix},
          {ControlKind::Bar, dlg_abort::kBar, "", 4, 34, 222, 10, plat::kStyleBorder},
          {ControlKind::Static, dlg_abort::kCounter, "", 4, 51, 170, 8, plat::kStyleNoPrefix},
          {ControlKind::Button, dlg_abort::kCancel, Text(Str::kCancel), 182, 48, 44, 14,
           plat::kStyleTabStop},
      }};
}
}  // namespace

const plat::DialogTemplate& DlgAbortTemplate() { return res::TemplateForLanguage<MakeAbort>(); }
