/*
 * Builds the layouts of the options hub and the program options dialog as plain data: a template
 * with name, caption and size, followed by one item per control. The exported functions at the end
 * give a Make function to res::TemplateForLanguage and pass on the reference it returns. Captions
 * are fetched through res::Text while a Make function runs, so a finished template carries the
 * wording chosen at that moment. Edit lines start out empty and are reached later by the ids in
 * the header; no setting is read or stored here.
 */
#include "gui/resources/options_dialog_templates.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
// Opens a radio set: the group flag marks where the set starts, and the tab stop sits on this
// button while the followers take kRadio. The flag keeps neighbouring sets apart, so the first
// button of a new set needs it.
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// The using-directive stays inside the function because opt_ids and prog_ids both define kHelp,
// which would be ambiguous with both opened at file level. Rows start at 8 + n * 18; the fourth
// ends at 62 + 14 = 76, leaving a margin of 8 in the height of 84.
DialogTemplate MakeOptions() {
  using namespace opt_ids;
  // Left column opens the other settings dialogs; right column saves and leaves.
  constexpr int kLeftX = 8, kRightX = 104, kW = 88, kPitch = 18;
  DialogTemplate t{"DLG_OPTIONS", res::Text(res::Str::kOptCaption), 200, 84, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Button, kProgramOptions, res::Text(res::Str::kOptProgram), kLeftX, 8,
               kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSessionOptions, res::Text(res::Str::kOptSession), kLeftX,
               8 + kPitch, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kExtensions, res::Text(res::Str::kOptExtensions), kLeftX,
               8 + 2 * kPitch, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kAssociations, res::Text(res::Str::kOptAssociations), kLeftX,
               8 + 3 * kPitch, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSaveDirNames, res::Text(res::Str::kOptSaveDirNames), kRightX,
               8, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSavePlacement, res::Text(res::Str::kOptSavePlacement), kRightX,
               8 + kPitch, kW, kButtonH, kTab});
  v.push_back({ControlKind::DefButton, kLeave, res::Text(res::Str::kOptLeave), kRightX,
               8 + 2 * kPitch, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), kRightX,
               8 + 3 * kPitch, kW, kButtonH, kTab});
  return t;
}

DialogTemplate MakeProgramOptions() {
  using namespace prog_ids;
  DialogTemplate t{"DLG_PROG_OPTIONS", res::Text(res::Str::kProgCaption), 344, 294, {}};
  auto& v = t.items;
  // Texts on top, full width.
  constexpr int kLabelX = 8, kLabelW = 74, kFieldX = 84;
  // Labels start 2 units below their fields (10 against 8), which centres an 8-unit text beside a
  // 12-unit edit line. Items with id -1 are not meant to be looked up.
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kProgViewer), kLabelX, 10, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kViewer, "", kFieldX, 8, 252, kEditH, kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kProgMailAddr), kLabelX, 26, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kMailAddr, "", kFieldX, 24, 252, kEditH, kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kProgLogFile), kLabelX, 42, kLabelW, 8});
  // Narrower than the two fields above to leave room on the row for the log switch: 84 + 174 =
  // 258, and the switch starts at 264.
  v.push_back(
      {ControlKind::Edit, kLogFile, "", kFieldX, 40, 174, kEditH, kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Check, kDoLog, res::Text(res::Str::kProgDoLog), 264, 41, 74, kCheckH, kCheck});

  // Left: switches.
  constexpr int kLeftX = 8, kLeftW = 164, kTop = 64, kPitch = 13;
  const struct {
    int id;
    const char* text;
  } checks[] = {
      {kLayout, res::Text(res::Str::kProgLayout)},
      {kBonTop, res::Text(res::Str::kProgBonTop)},
      {kLongDir, res::Text(res::Str::kProgLongDir)},
      {kAutoSave, res::Text(res::Str::kProgAutoSave)},
      {kVrfyDel, res::Text(res::Str::kProgVrfyDel)},
      {kAutoStart, res::Text(res::Str::kProgAutoStart)},
      {kVerbose, res::Text(res::Str::kProgVerbose)},
  };
  // Seven rows from 64 at a pitch of 13 put the last one at 142, ending at 152, level with the
  // bottom of the font group (58 + 94). An eighth would span 155 to 165 and run into the
  // double-click group at 160.
  int y = kTop;
  for (const auto& c : checks) {
    v.push_back({ControlKind::Check, c.id, c.text, kLeftX, y, kLeftW, kCheckH, kCheck});
    y += kPitch;
  }

  // Right: list font.
  constexpr int kRightX = 180, kRightW = 156;
  v.push_back(
      {ControlKind::GroupBox, -1, res::Text(res::Str::kProgFontGroup), kRightX, 58, kRightW, 94});
  const char* fonts[] = {
      res::Text(res::Str::kProgFontSystemVar), res::Text(res::Str::kProgFontSystemFixed),
      res::Text(res::Str::kProgFontAnsiVar), res::Text(res::Str::kProgFontAnsiFixed),
      res::Text(res::Str::kProgFontCustom)};
  // The id is 131 plus the font number, so the order of fonts[] is the numbering: i = 4 gives 135,
  // which is kFontCustom. The last row ends at 134, just above kScale at 138.
  for (int i = 0; i < 5; ++i) {
    v.push_back({ControlKind::Radio, kFontFirst + i, fonts[i], kRightX + 8, 72 + 13 * i, 140,
                 kCheckH, i == 0 ? kFirstRadio : kRadio});
  }
  v.push_back({ControlKind::Check, kScale, res::Text(res::Str::kProgScale), kRightX + 8, 138, 140,
               kCheckH, kCheck});

  // Double click and rate.
  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kProgDblClkGroup), 4, 160, 168, 54});
  v.push_back({ControlKind::Radio, kDblClkTransfer, res::Text(res::Str::kProgDblClkTransfer), 12,
               173, 150, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kDblClkView, res::Text(res::Str::kProgDblClkView), 12, 186, 150,
               kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kDblClkNothing, res::Text(res::Str::kProgDblClkNothing), 12, 199,
               150, kCheckH, kRadio});
  v.push_back(
      {ControlKind::GroupBox, -1, res::Text(res::Str::kProgRateGroup), kRightX, 160, kRightW, 54});
  v.push_back(
      {ControlKind::Radio, kRateBits, "bits/sec", kRightX + 8, 173, 140, kCheckH, kFirstRadio});
  v.push_back(
      {ControlKind::Radio, kRateBytes, "Bytes/sec", kRightX + 8, 186, 140, kCheckH, kRadio});

  // Interface language.
  v.push_back(
      {ControlKind::GroupBox, -1, res::Text(res::Str::kProgLanguageGroup), 4, 218, 332, 28});
  const res::Str languages[] = {res::Str::kProgLanguageLocale, res::Str::kProgLanguageChinese,
                                res::Str::kProgLanguageEnglish};
  // The radios stand side by side at x = 12, 120 and 228, the last ending at 328 inside the
  // frame's edge at 336. Ids follow the order of languages[], which has to match the LANGUAGE
  // numbers.
  for (int i = 0; i < 3; ++i) {
    v.push_back({ControlKind::Radio, kLanguageFirst + i, res::Text(languages[i]), 12 + 108 * i, 231,
                 100, kCheckH, i == 0 ? kFirstRadio : kRadio});
  }

  // Block sizes.
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kProgRecvBlock), 8, 256, 50, 8});
  v.push_back({ControlKind::Edit, kRecvBlock, "", 60, 254, 52, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kProgSendBlock), 124, 256, 50, 8});
  v.push_back({ControlKind::Edit, kSendBlock, "", 176, 254, 52, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kProgKeepAlive), 236, 256, 58, 8});
  v.push_back({ControlKind::Edit, kKeepAlive, "", 296, 254, 40, kEditH, kTab});

  v.push_back(
      {ControlKind::DefButton, kSave, res::Text(res::Str::kSave), 156, 274, 56, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kCancel, res::Text(res::Str::kCancel), 216, 274, 56, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), 276, 274, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& OptionsDialogTemplate() { return res::TemplateForLanguage<MakeOptions>(); }

const DialogTemplate& ProgramOptionsDialogTemplate() {
  return res::TemplateForLanguage<MakeProgramOptions>();
}
