/*
 * Builds the layouts of the ASCII extension list editor and of the session options form. Both
 * builders append controls at fixed coordinates to a fresh template, which the public accessors
 * build once and then return by reference. The options form holds three independent radio sets,
 * kept apart by giving the first button of each the group style.
 */
#include "resources/session_options_templates.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
// Starts a radio set; the buttons that follow in the same set take kRadio, which carries no group
// or tab style.
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// Puts an entry field above the list it feeds, with the action buttons in a column at the right.
DialogTemplate MakeExtensions() {
  using namespace ext_ids;
  DialogTemplate t{"DLG_EXTENSIONS", "自動探查延伸檔名", 204, 164, {}};
  auto& v = t.items;
  // A full sentence, so the label is 26 units high to let it wrap, where one-line labels here have
  // 8.
  v.push_back({ControlKind::Static, -1,
               "在自動模式下, 所有的檔案都以 binary 的方式傳輸, 除了延伸檔名在此列表中的以外.", 8,
               6, 188, 26});
  v.push_back({ControlKind::Static, -1, "ASCII 模式[&A]", 8, 38, 100, 8});
  v.push_back({ControlKind::Edit, kEntry, "", 8, 48, 110, kEditH, kTab});
  // The list ends at 64 + 92 = 156, level with the bottom of the help button at 142 + 14.
  v.push_back({ControlKind::ListBox, kList, "", 8, 64, 110, 92,
               kTab | plat::kStyleSorted | plat::kStyleNotify | plat::kStyleBorder});
  // One unit above the entry field, so the 14-unit button is centred on the 12-unit field: 47 to
  // 61 around 48 to 60.
  v.push_back({ControlKind::Button, kAdd, "新增[&A]", 128, 47, 68, kButtonH, kTab});
  v.push_back({ControlKind::Button, kDelete, "刪除[&D]", 128, 65, 68, kButtonH, kTab});
  v.push_back({ControlKind::DefButton, kLeave, "離開", 128, 124, 68, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, "輔助說明[&H]", 128, 142, 68, kButtonH, kTab});
  return t;
}

// Stacks the host type, the switches beside the transfer mode, the file name rules, two small
// radio boxes and the buttons. The host type comes first in the item list.
DialogTemplate MakeSessionOptions() {
  using namespace sesopt_ids;
  DialogTemplate t{"DLG_SES_OPTIONS", "作業選項", 312, 222, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, -1, "主機類型[&T]：", 8, 10, 66, 8});
  v.push_back({ControlKind::DropList, kHostType, "", 76, 8, 160, 150, kTab});

  // Left: connection and list behaviour.
  constexpr int kLeftX = 8, kLeftW = 172;
  // Five switches on a 14-unit pitch run from 30 to 96, alongside the transfer mode box that ends
  // at 100.
  v.push_back(
      {ControlKind::Check, kDoUpdate, "自動更新遠端目錄[&A]", kLeftX, 30, kLeftW, kCheckH, kCheck});
  v.push_back(
      {ControlKind::Check, kHash, "顯示傳輸對話框[&O]", kLeftX, 44, kLeftW, kCheckH, kCheck});
  v.push_back(
      {ControlKind::Check, kPasv, "使用 PASV 傳輸模式[&U]", kLeftX, 58, kLeftW, kCheckH, kCheck});
  v.push_back(
      {ControlKind::Check, kSortLbx, "排序表列盒[&L]", kLeftX, 72, kLeftW, kCheckH, kCheck});
  v.push_back(
      {ControlKind::Check, kFirewall, "使用防火牆[&F]", kLeftX, 86, kLeftW, kCheckH, kCheck});

  // Right: transfer mode.
  constexpr int kRightX = 188, kRightW = 116;
  v.push_back({ControlKind::GroupBox, -1, "傳輸模式", kRightX, 26, kRightW, 74});
  v.push_back(
      {ControlKind::Radio, kModeAscii, "ASCII", kRightX + 8, 40, 100, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kModeBinary, "Binary", kRightX + 8, 54, 100, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kModeL8, "L8", kRightX + 8, 68, 100, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kModeAuto, "自動探查", kRightX + 8, 82, 100, kCheckH, kRadio});

  // File names on either side.
  v.push_back({ControlKind::GroupBox, -1, "檔案名稱", 4, 106, 300, 54});
  v.push_back({ControlKind::Check, kStou, "送出同一檔名 (主機指定名稱) [&S]", 12, 119, 284, kCheckH,
               kCheck});
  v.push_back({ControlKind::Check, kRecu, "接收同一檔名 (PC 指定名稱) [&R]", 12, 132, 284, kCheckH,
               kCheck});
  v.push_back(
      {ControlKind::Check, kPrompt, "使用者指定目的檔案名稱[&D]", 12, 145, 284, kCheckH, kCheck});

  v.push_back({ControlKind::GroupBox, -1, "連結顯示為", 4, 164, 124, 30});
  v.push_back({ControlKind::Radio, kLinkDir, "目錄", 12, 178, 50, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kLinkFile, "檔案", 68, 178, 50, kCheckH, kRadio});

  v.push_back({ControlKind::GroupBox, -1, "音效", 134, 164, 170, 30});
  // These buttons share a row with the link choices and directly follow them in the list, so the
  // group style here is what keeps the two sets from acting as one.
  v.push_back({ControlKind::Radio, kSoundNone, "無", 142, 178, 40, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kSoundBeeps, "Beeps", 188, 178, 50, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kSoundWave, "Wave", 244, 178, 50, kCheckH, kRadio});

  // Buttons of different widths keep gaps of 4 and end at 244 + 60 = 304, in line with the boxes
  // above.
  v.push_back({ControlKind::DefButton, kSave, "儲存", 36, 202, 56, kButtonH, kTab});
  v.push_back({ControlKind::Button, kCancel, "取消[&C]", 96, 202, 56, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kSaveDefault, "儲存為預設值[&V]", 156, 202, 84, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, "輔助說明[&H]", 244, 202, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& ExtensionsDialogTemplate() {
  static const DialogTemplate t = MakeExtensions();
  return t;
}

const DialogTemplate& SessionOptionsDialogTemplate() {
  static const DialogTemplate t = MakeSessionOptions();
  return t;
}
