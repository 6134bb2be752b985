/*
 * Builds the layouts of two settings dialogs, a menu of buttons and the program options form, as
 * lists of positioned controls. Each builder fills a template's item vector from top to bottom and
 * returns it by value; the public accessors keep that result in a static and hand out references
 * to it. The style constants are shared by both builders, and the first radio button of a set has
 * to use the group-opening one, which separates it from the items before it.
 */
#include "resources/options_dialog_templates.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
// Used for the first radio button of a set: it alone opens a group and takes the tab stop, while
// the others in the set use kRadio, which has neither.
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// Places two columns of four buttons on an 18-unit pitch, giving rows at 8, 26, 44 and 62. The
// last row ends at 76 of 84 and the right column at 104 + 88 = 192 of 200, so another row needs a
// taller dialog.
DialogTemplate MakeOptions() {
  using namespace opt_ids;
  // Left column opens the other settings dialogs; right column saves and leaves.
  constexpr int kLeftX = 8, kRightX = 104, kW = 88, kPitch = 18;
  DialogTemplate t{"DLG_OPTIONS", "選項", 200, 84, {}};
  auto& v = t.items;
  v.push_back(
      {ControlKind::Button, kProgramOptions, "程式選項[&P]...", kLeftX, 8, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSessionOptions, "作業選項[&S]...", kLeftX, 8 + kPitch, kW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, kExtensions, "延伸檔名[&E]...", kLeftX, 8 + 2 * kPitch, kW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, kAssociations, "相關檔案[&A]...", kLeftX, 8 + 3 * kPitch, kW,
               kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kSaveDirNames, "儲存目錄名稱[&V]", kRightX, 8, kW, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSavePlacement, "儲存視窗位置[&W]", kRightX, 8 + kPitch, kW,
               kButtonH, kTab});
  v.push_back(
      {ControlKind::DefButton, kLeave, "離開[&X]", kRightX, 8 + 2 * kPitch, kW, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, "輔助說明[&H]", kRightX, 8 + 3 * kPitch, kW, kButtonH, kTab});
  return t;
}

// Lays out the form in absolute coordinates, so moving one block means checking its neighbours by
// hand. The full-width texts end at y 52, the switches and fonts follow from 58, and the lower
// group boxes start at 160.
DialogTemplate MakeProgramOptions() {
  using namespace prog_ids;
  DialogTemplate t{"DLG_PROG_OPTIONS", "程式選項", 344, 262, {}};
  auto& v = t.items;
  // Texts on top, full width.
  constexpr int kLabelX = 8, kLabelW = 74, kFieldX = 84;
  // Labels sit 2 units below the top of their field, which centres 8-unit text on a 12-unit edit
  // box: 10 to 18 inside 8 to 20.
  v.push_back({ControlKind::Static, -1, "文字查看器[&V]：", kLabelX, 10, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kViewer, "", kFieldX, 8, 252, kEditH, kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "E-Mail 地址[&E]：", kLabelX, 26, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kMailAddr, "", kFieldX, 24, 252, kEditH, kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "過程記錄檔名：", kLabelX, 42, kLabelW, 8});
  // Narrower than the two fields above: it ends at 84 + 174 = 258, leaving room for the logging
  // switch at 264 on the same row.
  v.push_back(
      {ControlKind::Edit, kLogFile, "", kFieldX, 40, 174, kEditH, kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Check, kDoLog, "使用過程記錄", 264, 41, 74, kCheckH, kCheck});

  // Left: switches.
  constexpr int kLeftX = 8, kLeftW = 164, kTop = 64, kPitch = 13;
  const struct {
    int id;
    const char* text;
  } checks[] = {
      {kLayout, "改變螢幕配置[&N]"},        {kBonTop, "顯示按鈕於螢幕上端[&B]"},
      {kLongDir, "顯示完整的目錄資料[&I]"}, {kAutoSave, "自動儲存主機設定[&S]"},
      {kVrfyDel, "刪除查核[&V]"},           {kAutoStart, "於程式啟始時顯示連線對話[&C]"},
      {kVerbose, "除錯訊息[&D]"},
  };
  // The table order is the order on screen. Seven switches on a 13-unit pitch start at 64 and end
  // at 142 + 10 = 152, so an eighth would run into the group box at 160.
  int y = kTop;
  for (const auto& c : checks) {
    v.push_back({ControlKind::Check, c.id, c.text, kLeftX, y, kLeftW, kCheckH, kCheck});
    y += kPitch;
  }

  // Right: list font.
  constexpr int kRightX = 180, kRightW = 156;
  v.push_back({ControlKind::GroupBox, -1, "表列盒字型[&F]", kRightX, 58, kRightW, 94});
  const char* fonts[] = {"系統不定字寬字型", "系統固定字寬字型", "ANSI 不定字寬字型",
                         "ANSI 固定字寬字型", "自定字型"};
  // The bound must match the number of captions in fonts, and the ids from kFontFirst to
  // kFontFirst + 4 must stay reserved for these buttons. The rows run from 72 to 124.
  for (int i = 0; i < 5; ++i) {
    v.push_back({ControlKind::Radio, kFontFirst + i, fonts[i], kRightX + 8, 72 + 13 * i, 140,
                 kCheckH, i == 0 ? kFirstRadio : kRadio});
  }
  v.push_back({ControlKind::Check, kScale, "比例字型", kRightX + 8, 138, 140, kCheckH, kCheck});

  // Double click and rate.
  v.push_back({ControlKind::GroupBox, -1, "雙擊滑鼠鍵[&D]", 4, 160, 168, 54});
  v.push_back({ControlKind::Radio, kDblClkTransfer, "傳輸", 12, 173, 150, kCheckH, kFirstRadio});
  v.push_back({ControlKind::Radio, kDblClkView, "查看", 12, 186, 150, kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kDblClkNothing, "不做任何事", 12, 199, 150, kCheckH, kRadio});
  v.push_back({ControlKind::GroupBox, -1, "傳輸速率", kRightX, 160, kRightW, 54});
  // Opens a new group, so the rate choice is independent of the double-click choice listed just
  // before it.
  v.push_back(
      {ControlKind::Radio, kRateBits, "bits/sec", kRightX + 8, 173, 140, kCheckH, kFirstRadio});
  v.push_back(
      {ControlKind::Radio, kRateBytes, "Bytes/sec", kRightX + 8, 186, 140, kCheckH, kRadio});

  // Block sizes.
  v.push_back({ControlKind::Static, -1, "接收位元組", 8, 224, 50, 8});
  v.push_back({ControlKind::Edit, kRecvBlock, "", 60, 222, 52, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, "送出位元組", 124, 224, 50, 8});
  v.push_back({ControlKind::Edit, kSendBlock, "", 176, 222, 52, kEditH, kTab});

  v.push_back({ControlKind::DefButton, kSave, "儲存", 156, 242, 56, kButtonH, kTab});
  v.push_back({ControlKind::Button, kCancel, "取消", 216, 242, 56, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, "輔助說明[&H]", 276, 242, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& OptionsDialogTemplate() {
  // The builder runs on the first call only; later calls return the same object.
  static const DialogTemplate t = MakeOptions();
  return t;
}

const DialogTemplate& ProgramOptionsDialogTemplate() {
  static const DialogTemplate t = MakeProgramOptions();
  return t;
}
