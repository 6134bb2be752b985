/*
 * Describes the extension list dialog and the session options dialog as data, one item per
 * control. Each exported function hands its Make function to res::TemplateForLanguage and returns
 * the resulting reference. The templates fix positions, captions and styles, while the content of
 * edit lines, lists and switches has to be set by id once a dialog exists. The position numbers
 * are tuned to each other, so a control that grows usually means moving its neighbours and the
 * frame around them.
 */
#include "gui/resources/session_options_templates.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// The list on the left and the help button on the right both end at y = 156 (64 + 92 and 142 +
// 14), which leaves 8 below them; a taller list needs a taller dialog and lower buttons.
DialogTemplate MakeExtensions() {
  using namespace ext_ids;
  DialogTemplate t{"DLG_EXTENSIONS", res::Text(res::Str::kExtCaption), 204, 164, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kExtExplanation), 8, 6, 188, 26});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kExtAsciiMode), 8, 38, 100, 8});
  v.push_back({ControlKind::Edit, kEntry, "", 8, 48, 110, kEditH, kTab});
  // The control sorts its entries, so a new one need not land at the end and an index kept from
  // before an insertion may point elsewhere. The notify flag, as in Win32, has the list report
  // selections to the dialog.
  v.push_back({ControlKind::ListBox, kList, "", 8, 64, 110, 92,
               kTab | plat::kStyleSorted | plat::kStyleNotify | plat::kStyleBorder});
  v.push_back(
      {ControlKind::Button, kAdd, res::Text(res::Str::kExtAdd), 128, 47, 68, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kDelete, res::Text(res::Str::kExtDelete), 128, 65, 68, kButtonH, kTab});
  // The default button is the leave button, not the add button, so the template by itself does not
  // tie Enter in the edit line to adding an entry.
  v.push_back(
      {ControlKind::DefButton, kLeave, res::Text(res::Str::kLeave), 128, 124, 68, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), 128, 142, 68, kButtonH, kTab});
  return t;
}

DialogTemplate MakeSessionOptions() {
  using namespace sesopt_ids;
  DialogTemplate t{"DLG_SES_OPTIONS", res::Text(res::Str::kSesCaption), 312, 222, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kHostHostType), 8, 10, 66, 8});
  // The 150 is list room, not the closed height; the switches start at y = 30, right below this
  // row.
  v.push_back({ControlKind::DropList, kHostType, "", 76, 8, 160, 150, kTab});

  // Left: connection and list behaviour.
  constexpr int kLeftX = 8, kLeftW = 172;
  v.push_back({ControlKind::Check, kDoUpdate, res::Text(res::Str::kSesDoUpdate), kLeftX, 30, kLeftW,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kHash, res::Text(res::Str::kSesHash), kLeftX, 44, kLeftW,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kPasv, res::Text(res::Str::kSesPasv), kLeftX, 58, kLeftW,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kSortLbx, res::Text(res::Str::kSesSortLists), kLeftX, 72, kLeftW,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kFirewall, res::Text(res::Str::kSesFirewall), kLeftX, 86, kLeftW,
               kCheckH, kCheck});

  // Right: transfer mode.
  constexpr int kRightX = 188, kRightW = 116;
  v.push_back(
      {ControlKind::GroupBox, -1, res::Text(res::Str::kSesTransferMode), kRightX, 26, kRightW, 74});
  // First of four exclusive modes at a pitch of 14; the last ends at 92 inside the frame, which
  // ends at 26 + 74 = 100. The literal names are not translated, unlike the automatic mode.
  v.push_back(
      {ControlKind::Radio, kModeAscii, "ASCII", kRightX + 8, 40, 100, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kModeBinary, "Binary", kRightX + 8, 54, 100, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kModeL8, "L8", kRightX + 8, 68, 100, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kModeAuto, res::Text(res::Str::kSesModeAuto), kRightX + 8, 82,
               100, kCheckH, kRadio});

  // File names on either side.
  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kSesFileNames), 4, 106, 300, 54});
  v.push_back({ControlKind::Check, kStou, res::Text(res::Str::kSesUniqueSend), 12, 119, 284,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kRecu, res::Text(res::Str::kSesUniqueRecv), 12, 132, 284,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kPrompt, res::Text(res::Str::kSesPromptNames), 12, 145, 284,
               kCheckH, kCheck});

  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kSesLinksAs), 4, 164, 124, 30});
  // The link and sound radios share the row at y = 178. Each set starts with kFirstRadio, and with
  // kRadio on the first sound button the two choices would form one set.
  v.push_back({ControlKind::Radio, kLinkDir, res::Text(res::Str::kSesLinkDir), 12, 178, 58, kCheckH,
               kFirstRadio});
  v.push_back({ControlKind::Radio, kLinkFile, res::Text(res::Str::kSesLinkFile), 74, 178, 48,
               kCheckH, kRadio});

  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kSesSound), 134, 164, 170, 30});
  v.push_back({ControlKind::Radio, kSoundNone, res::Text(res::Str::kSesSoundNone), 142, 178, 40,
               kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kSoundBeeps, "Beeps", 188, 178, 50, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kSoundWave, "Wave", 244, 178, 50, kCheckH, kRadio});

  v.push_back(
      {ControlKind::DefButton, kSave, res::Text(res::Str::kSave), 36, 202, 56, kButtonH, kTab});
  // Takes kCancelMnemonic where the other dialogs with a Cancel button take kCancel, so a change
  // to that text does not reach this one.
  v.push_back({ControlKind::Button, kCancel, res::Text(res::Str::kCancelMnemonic), 96, 202, 56,
               kButtonH, kTab});
  // Wider than its neighbours for a longer caption; the gaps stay at 4, and the row ends at 304
  // with the frames above.
  v.push_back({ControlKind::Button, kSaveDefault, res::Text(res::Str::kSesSaveDefault), 156, 202,
               84, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), 244, 202, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& ExtensionsDialogTemplate() {
  return res::TemplateForLanguage<MakeExtensions>();
}

const DialogTemplate& SessionOptionsDialogTemplate() {
  return res::TemplateForLanguage<MakeSessionOptions>();
}
