/*
 * Builds the layouts of the session profile dialog and of its advanced connection dialog. Each
 * builder creates a template with an empty item list, appends controls at fixed coordinates and
 * returns it by value, and a public accessor keeps the result in a static for the rest of the run.
 * Labels carry id -1, while controls that hold data or trigger an action have ids of their own.
 * Both layouts share the label and field columns defined at the top, so a change there moves
 * controls in both dialogs.
 */
#include "resources/session_dialog_templates.h"

using plat::ControlKind;
using plat::DialogItem;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kCheck = plat::kStyleTabStop | plat::kStyleAutoCheck;
// Opens a radio group and makes it reachable by tab; the remaining buttons of the group use
// kRadio, without either style.
constexpr unsigned kFirstRadio = plat::kStyleTabStop | plat::kStyleAutoCheck | plat::kStyleGroup;
constexpr unsigned kRadio = plat::kStyleAutoCheck;

// Shared rhythm of both dialogs: labels in a right-hand aligned column, fields 12 units high
// on a 16-unit pitch, buttons 14 high.
constexpr int kLabelX = 8, kLabelW = 70, kFieldX = 82;
// With the column constants above, a label ends at 8 + 70 = 78 and its field starts at 82, a gap
// of 4 units.
constexpr int kEditH = 12, kButtonH = 14, kCheckH = 10;

// Stacks the profile picker, logon fields, start directories, comment and switches in the left
// part, with the command buttons in a separate column on the right. Fields end at 82 + 170 = 252
// and the buttons start at 266.
DialogTemplate MakeHost() {
  using namespace host_ids;
  constexpr int kFieldW = 170;
  constexpr int kButtonsX = 266, kButtonsW = 64;
  DialogTemplate t{"DLG_HOST", "作業型態", 338, 232, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, -1, "型態名稱[&P]：", kLabelX, 10, kLabelW, 8});
  // The height of 120 reaches far past the buttons at y 25, so it has to cover the opened list and
  // not just the closed box. The host type list below follows the same pattern.
  v.push_back({ControlKind::Combo, kName, "", kFieldX, 8, kFieldW, 120, kTab | plat::kStyleSorted});
  // Three buttons 54 wide with gaps of 4 start at 82, 140 and 198. The last one ends at 252, flush
  // with the combo box above.
  v.push_back({ControlKind::Button, kNew, "新的[&W]", kFieldX, 25, 54, kButtonH, kTab});
  v.push_back({ControlKind::Button, kSave, "儲存[&S]", kFieldX + 58, 25, 54, kButtonH, kTab});
  v.push_back({ControlKind::Button, kDelete, "刪除[&E]...", kFieldX + 116, 25, 54, kButtonH, kTab});

  v.push_back({ControlKind::Static, -1, "主機名稱[&N]：", kLabelX, 50, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kHost, "", kFieldX, 48, kFieldW, kEditH, kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "主機類型[&T]：", kLabelX, 66, kLabelW, 8});
  v.push_back({ControlKind::DropList, kHostType, "", kFieldX, 64, kFieldW, 150, kTab});
  v.push_back({ControlKind::Static, -1, "使用者ID[&U]：", kLabelX, 82, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kUser, "", kFieldX, 80, kFieldW, kEditH, kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "密碼[&W]：", kLabelX, 98, kLabelW, 8});
  // The same geometry as the other text fields, with the password style added; the firewall
  // password in the advanced dialog does likewise.
  v.push_back({ControlKind::Edit, kPassword, "", kFieldX, 96, kFieldW, kEditH,
               kTab | plat::kStyleHScroll | plat::kStylePassword});
  v.push_back({ControlKind::Static, -1, "帳號[&C]：", kLabelX, 114, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kAccount, "", kFieldX, 112, kFieldW, kEditH, kTab | plat::kStyleHScroll});

  v.push_back({ControlKind::GroupBox, -1, "啟始目錄", 4, 130, 254, 44});
  // Labels inside the box move right by 4 and lose 4 units of width, so they still end at 78 and
  // the fields can stay in the common column.
  v.push_back({ControlKind::Static, -1, "遠端主機[&O]：", kLabelX + 4, 143, kLabelW - 4, 8});
  v.push_back({ControlKind::Edit, kRemoteDir, "", kFieldX, 141, kFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "本地 PC [&P]：", kLabelX + 4, 159, kLabelW - 4, 8});
  v.push_back({ControlKind::Edit, kLocalDir, "", kFieldX, 157, kFieldW, kEditH,
               kTab | plat::kStyleHScroll});

  v.push_back({ControlKind::Static, -1, "備註：", kLabelX, 184, kLabelW, 8});
  v.push_back(
      {ControlKind::Edit, kComment, "", kFieldX, 182, kFieldW, kEditH, kTab | plat::kStyleHScroll});

  // The three switches share one row, 80 wide and 84 apart, and end at 256, short of the button
  // column at 266.
  v.push_back({ControlKind::Check, kAnonymous, "匿名簽入[&L]", kLabelX, 204, 80, kCheckH, kCheck});
  v.push_back({ControlKind::Check, kSavePassword, "儲存密碼[&V]", 92, 204, 80, kCheckH, kCheck});
  v.push_back({ControlKind::Check, kAutoSave, "自動儲存設定", 176, 204, 80, kCheckH, kCheck});

  // OK and Cancel use the literal ids 1 and 2, as they do in the advanced dialog, while the other
  // buttons take theirs from host_ids. No id in that namespace may collide with these two.
  v.push_back({ControlKind::DefButton, 1, "確定", kButtonsX, 8, kButtonsW, kButtonH, kTab});
  v.push_back({ControlKind::Button, 2, "取消", kButtonsX, 26, kButtonsW, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kAdvanced, "進階[&A]...", kButtonsX, 48, kButtonsW, kButtonH, kTab});
  v.push_back(
      {ControlKind::Button, kHelp, "輔助說明[&H]", kButtonsX, 66, kButtonsW, kButtonH, kTab});
  return t;
}

// Divides the dialog into a connection box on the left, ending at x 180, and two firewall boxes on
// the right, starting at 186. Both sides end at y 174, which leaves the row at 184 for the
// buttons.
DialogTemplate MakeAdvanced() {
  using namespace adv_ids;
  DialogTemplate t{"DLG_ADV_CONNECT", "進階型態參數", 372, 206, {}};
  auto& v = t.items;
  // Left: the connection itself.
  constexpr int kNumW = 40, kTextW = 88;
  v.push_back({ControlKind::GroupBox, -1, "連線", 4, 4, 176, 170});
  // Labels start at 12 instead of kLabelX to clear the box frame, and fields move by the same 4
  // units to 86. Text fields then end at 86 + 88 = 174, inside the box edge at 180.
  v.push_back({ControlKind::Static, -1, "連線重試次數：", 12, 20, kLabelW, 8});
  v.push_back({ControlKind::Edit, kRetries, "", kFieldX + 4, 18, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, "網路時限[&T]：", 12, 36, kLabelW, 8});
  v.push_back({ControlKind::Edit, kTimeout, "", kFieldX + 4, 34, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, "遠端埠號[&O]：", 12, 52, kLabelW, 8});
  v.push_back({ControlKind::Edit, kPort, "", kFieldX + 4, 50, kNumW, kEditH, kTab});
  v.push_back({ControlKind::Static, -1, "啟始化命令：", 12, 72, kLabelW, 8});
  v.push_back({ControlKind::Edit, kInitCmd, "", kFieldX + 4, 70, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "本地檔案遮罩：", 12, 88, kLabelW, 8});
  v.push_back({ControlKind::Edit, kLocalMask, "", kFieldX + 4, 86, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "遠端檔案遮罩：", 12, 104, kLabelW, 8});
  v.push_back({ControlKind::Edit, kRemoteMask, "", kFieldX + 4, 102, kTextW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Check, kPassive, "被動傳輸", 12, 126, 150, kCheckH, kCheck});
  v.push_back({ControlKind::Check, kUseFirewall, "使用防火牆", 12, 142, 150, kCheckH, kCheck});

  // Right: the firewall, shared by every profile.
  constexpr int kFwLabelX = 194, kFwLabelW = 62, kFwFieldX = 258, kFwFieldW = 106;
  // This box needs its own columns: labels run from 194 to 256, and fields from 258 to 364, inside
  // the frame that ends at 368.
  v.push_back({ControlKind::GroupBox, -1, "防火牆資訊", 186, 4, 182, 94});
  v.push_back({ControlKind::Static, -1, "主機名稱[&N]：", kFwLabelX, 20, kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwHost, "", kFwFieldX, 18, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "使用者ID[&U]：", kFwLabelX, 36, kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwUser, "", kFwFieldX, 34, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll});
  v.push_back({ControlKind::Static, -1, "密碼[&P]：", kFwLabelX, 52, kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwPassword, "", kFwFieldX, 50, kFwFieldW, kEditH,
               kTab | plat::kStyleHScroll | plat::kStylePassword});
  v.push_back({ControlKind::Static, -1, "埠[&R]：", kFwLabelX, 68, kFwLabelW, 8});
  v.push_back({ControlKind::Edit, kFwPort, "", kFwFieldX, 66, 40, kEditH, kTab});
  v.push_back(
      {ControlKind::Check, kFwSavePassword, "儲存密碼", kFwFieldX, 82, kFwFieldW, kCheckH, kCheck});

  v.push_back({ControlKind::GroupBox, -1, "防火牆類型", 186, 104, 182, 70});
  // The four types use consecutive ids from kFwTypeFirst to kFwTypeFirst + 3, so that range must
  // stay free of other controls. Rows 14 units apart end at 160 + 10 = 170, just inside the box
  // bottom at 174.
  v.push_back({ControlKind::Radio, kFwTypeFirst, "SITE hostname", kFwLabelX, 118, 146, kCheckH,
               kFirstRadio});
  v.push_back({ControlKind::Radio, kFwTypeFirst + 1, "USER after logon", kFwLabelX, 132, 146,
               kCheckH, kRadio});
  v.push_back({ControlKind::Radio, kFwTypeFirst + 2, "USER with no logon", kFwLabelX, 146, 146,
               kCheckH, kRadio});
  v.push_back(
      {ControlKind::Radio, kFwTypeFirst + 3, "Proxy OPEN ", kFwLabelX, 160, 146, kCheckH, kRadio});

  // The button row ends at 308 + 60 = 368, in line with the right edge of the firewall boxes.
  v.push_back({ControlKind::DefButton, 1, "確定", 180, 184, 58, kButtonH, kTab});
  v.push_back({ControlKind::Button, 2, "取消", 244, 184, 58, kButtonH, kTab});
  v.push_back({ControlKind::Button, kHelp, "輔助說明[&H]", 308, 184, 60, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& HostDialogTemplate() {
  // Built on first use and kept, so each caller sees the same template object.
  static const DialogTemplate t = MakeHost();
  return t;
}

const DialogTemplate& AdvancedConnectDialogTemplate() {
  static const DialogTemplate t = MakeAdvanced();
  return t;
}
