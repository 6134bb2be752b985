/*
 * Lays out the session dialog and the advanced-connection dialog as lists of items at fixed
 * positions. Both take their label width and field column from the constants below, so changing
 * one of these moves controls in both dialogs. The exported functions have
 * res::TemplateForLanguage work with the matching Make function and pass on the reference it
 * gives. Items are kept in the order they are pushed, which in a Win32-style template is also the
 * tab order, so a control moved on screen should move in the list as well. Fields come out empty
 * and are addressed by the ids from the header.
 */
#include "gui/resources/session_dialog_templates.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

using plat::ControlKind;
using plat::DialogItem;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;

// Shared rhythm of both dialogs: labels in a right-hand aligned column, fields 12 units high
// on a 16-unit pitch, buttons 14 high.
constexpr int kLabelX = 8, kLabelW = 70, kFieldX = 82;
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// Opens host_ids locally because adv_ids repeats names such as kHelp. Fields end at 82 + 170 = 252
// and the button column runs from 266 to 330, leaving a margin of 8 in the width of 338. A larger
// kFieldW has to push kButtonsX and the dialog width along.
DialogTemplate MakeHost() {
  using namespace host_ids;
  constexpr int kFieldW = 170;
  constexpr int kButtonsX = 266, kButtonsW = 64;
  DialogTemplate t{"DLG_HOST", res::Text(res::Str::kHostCaption), 338, 232, {}};
  auto& v = t.items;
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostProfileName), kLabelX, 10, kLabelW, 8});
  // The height of 120 is room for the opened list, as in Win32 templates, where a drop-down's
  // height includes its list; as a plain box it would reach y = 128 and cover the rows down to the
  // account line. With kStyleSorted the control orders the names, so a position in the list does
  // not tell when a name was added.
  v.push_back({ControlKind::Combo, kName, "", kFieldX, 8, kFieldW, 120, kTab | plat::kStyleSorted});
  // Three buttons of 54 with gaps of 4 fill the field width exactly: 3 * 54 + 2 * 4 = 170. Note
  // that kSave is 101 in this dialog and separate from the OK button, which has id 1.
  v.push_back(
      {ControlKind::Button, kNew, res::Text(res::Str::kHostNew), kFieldX, 25, 54, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSave, res::Text(res::Str::kHostSave), kFieldX + 58, 25, 54,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, kDelete, res::Text(res::Str::kHostDelete), kFieldX + 116, 25,
               54, kButtonH, kTab});

  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostHostName), kLabelX, 50, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kHost, "", kFieldX, 48, kFieldW, kEditH, kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostHostType), kLabelX, 66, kLabelW, 8});
  v.push_back({ControlKind::DropList, kHostType, "", kFieldX, 64, kFieldW, 150, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kHostUser), kLabelX, 82, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kUser, "", kFieldX, 80, kFieldW, kEditH, kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostPassword), kLabelX, 98, kLabelW, 8});
  // The password flag is the one difference from the other text fields; without it the typed
  // characters would be shown.
  v.push_back({ControlKind::Edit, kPassword, "", kFieldX, 96, kFieldW, kEditH,
               kTab | plat::kStyleHScroll | plat::kStylePassword});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostAccount), kLabelX, 114, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kAccount, "", kFieldX, 112, kFieldW, kEditH, kTab | plat::kStyleHScroll});

  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kHostStartDirs), 4, 130, 254, 44});
  // Inside the frame the label moves 4 to the right and loses 4 in width, so it still ends at 78
  // like the labels above, and the fields can stay in their column.
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kHostRemoteDir), kLabelX + 4, 143,
               kLabelW - 4, 8});
  v.push_back({ControlKind::Edit, kRemoteDir, "", kFieldX, 141, kFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kHostLocalDir), kLabelX + 4, 159,
               kLabelW - 4, 8});
  v.push_back({ControlKind::Edit, kLocalDir, "", kFieldX, 157, kFieldW, kEditH,
               kTab | plat::kStyleHScroll});

  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostComment), kLabelX, 184, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kComment, "", kFieldX, 182, kFieldW, kEditH, kTab | plat::kStyleHScroll});

  // Three columns of 80 with gaps of 4 start at 8, 92 and 176. The last ends at 256, short of the
  // button column at 266, so a longer translation has to make do with its 80 units.
  v.push_back({ControlKind::Check, kAnonymous, res::Text(res::Str::kHostAnonymous), kLabelX, 204,
               80, kCheckH, kCheck});
  v.push_back({ControlKind::Check, kSavePassword, res::Text(res::Str::kHostSavePassword), 92, 204,
               80, kCheckH, kCheck});
  v.push_back({ControlKind::Check, kAutoSave, res::Text(res::Str::kHostAutoSave), 176, 204, 80,
               kCheckH, kCheck});

  // Ids 1 and 2 are written as numbers because host_ids has no names for them. Buttons are 18
  // apart, but 22 separate Cancel from the advanced button, which sets the closing pair off from
  // the rest.
  v.push_back({ControlKind::DefButton, 1, res::Text(res::Str::kOk), kButtonsX, 8, kButtonsW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, 2, res::Text(res::Str::kCancel), kButtonsX, 26, kButtonsW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, kAdvanced, res::Text(res::Str::kHostAdvanced), kButtonsX, 48,
               kButtonsW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), kButtonsX, 66,
               kButtonsW, kButtonH, kTab});
  return t;
}

// Shifts the shared columns 4 to the right to clear the frame: labels span 12 to 82, fields start
// at 86, and the text fields end at 174, inside the frame's edge at 180. The step from 50 to 70
// sets the numeric fields apart from the text fields, which otherwise follow a pitch of 16.
DialogTemplate MakeAdvanced() {
  using namespace adv_ids;
  DialogTemplate t{"DLG_ADV_CONNECT", res::Text(res::Str::kAdvCaption), 372, 222, {}};
  auto& v = t.items;
  // Left: the connection itself.
  constexpr int kNumW = 40, kTextW = 88;
  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kAdvConnection), 4, 4, 176, 186});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvRetries), 12, 20, kLabelW, 8});
  v.push_back({ControlKind::Edit, kRetries, "", kFieldX + 4, 18, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvTimeout), 12, 36, kLabelW, 8});
  v.push_back({ControlKind::Edit, kTimeout, "", kFieldX + 4, 34, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvPort), 12, 52, kLabelW, 8});
  v.push_back({ControlKind::Edit, kPort, "", kFieldX + 4, 50, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvInitCommand), 12, 72, kLabelW, 8});
  v.push_back({ControlKind::Edit, kInitCmd, "", kFieldX + 4, 70, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvLocalMask), 12, 88, kLabelW, 8});
  v.push_back({ControlKind::Edit, kLocalMask, "", kFieldX + 4, 86, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvRemoteMask), 12, 104, kLabelW, 8});
  v.push_back({ControlKind::Edit, kRemoteMask, "", kFieldX + 4, 102, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Check, kPassive, res::Text(res::Str::kAdvPassive), 12, 126, 150,
               kCheckH, kCheck});
  v.push_back({ControlKind::Check, kUseFirewall, res::Text(res::Str::kAdvUseFirewall), 12, 142, 150,
               kCheckH, kCheck});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvEncryption), 12, 158, kLabelW, 8});
  // As with the profile combo, the 60 allows for the opened list; the closed control has just 18
  // units before the next row at 174.
  v.push_back({ControlKind::DropList, kEncryption, "", kFieldX + 4, 156, kTextW, 60, kTab});
  v.push_back({ControlKind::Check, kMachineListings, res::Text(res::Str::kAdvMachineListings), 12,
               174, 160, kCheckH, kCheck});

  // Right: the firewall, shared by every profile.
  constexpr int kFwLabelX = 194, kFwLabelW = 62, kFwFieldX = 258, kFwFieldW = 106;
  v.push_back({ControlKind::GroupBox, -1, res::Text(res::Str::kAdvFirewallInfo), 186, 4, 182, 94});
  // This label and the user label below reuse texts of the session dialog, so a new wording there
  // appears here too.
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostHostName), kFwLabelX, 20, kFwLabelW, 8});
  // Firewall host, user, password and the save-password switch have the same numbers as the
  // session's own controls in host_ids (106, 108, 109, 113). Reading them needs this dialog's
  // handle; with the session dialog's handle the same id reaches the session's value.
  v.push_back({ControlKind::Edit, kFwHost, "", kFwFieldX, 18, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kHostUser), kFwLabelX, 36, kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwUser, "", kFwFieldX, 34, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvFirewallPassword), kFwLabelX, 52,
               kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwPassword, "", kFwFieldX, 50, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll | plat::kStylePassword});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAdvFirewallPort), kFwLabelX, 68,
               kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwPort, "", kFwFieldX, 66, 40, kEditH, kTab});
  v.push_back({ControlKind::Check, kFwSavePassword, res::Text(res::Str::kAdvFirewallSavePassword),
               kFwFieldX, 82, kFwFieldW, kCheckH, kCheck});

  v.push_back(
      {ControlKind::GroupBox, -1, res::Text(res::Str::kAdvFirewallType), 186, 104, 182, 70});
  // The id is 901 plus the firewall type, so type 3 has 904, which is kFwTypeLast. The labels are
  // literals and read the same in every language.
  v.push_back({ControlKind::Radio, kFwTypeFirst, "SITE hostname", kFwLabelX, 118, 146, kCheckH,
               kFirstRadio});
  v.push_back({ControlKind::Radio, kFwTypeFirst + 1, "USER after logon", kFwLabelX, 132, 146,
               kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kFwTypeFirst + 2, "USER with no logon", kFwLabelX, 146, 146,
               kCheckH, kRadio});
  v.push_back(
      {ControlKind::Radio, kFwTypeFirst + 3, "Proxy OPEN ", kFwLabelX, 160, 146, kCheckH, kRadio});

  // The row ends at 308 + 60 = 368, flush with the right edge of the firewall frames (186 + 182).
  v.push_back({ControlKind::DefButton, 1, res::Text(res::Str::kOk), 180, 200, 58, kButtonH, kTab});
  v.push_back({ControlKind::Button, 2, res::Text(res::Str::kCancel), 244, 200, 58, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, res::Text(res::Str::kHelpButton), 308, 200, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& HostDialogTemplate() { return res::TemplateForLanguage<MakeHost>(); }

const DialogTemplate& AdvancedConnectDialogTemplate() {
  return res::TemplateForLanguage<MakeAdvanced>();
}
