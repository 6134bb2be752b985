// The options hub and the program options. Every program option is written to `_config_` at
// once when the user stores them; the hub's two saves write at the press of their buttons.
#include "gui/ui/options_dialogs.h"

#include <cstdio>
#include <optional>

#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/interface_language.h"
#include "gui/dialogs/session_options.h"
#include "gui/panes/associations.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/ui/dialog_fields.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

constexpr int kHelpOptions = 260;
constexpr int kHelpProgramOptions = 266;
constexpr std::size_t kViewerMax = 69;
constexpr std::size_t kMailAddrMax = 126;
constexpr std::size_t kLogFileMax = 155;
constexpr std::size_t kLogFileSize = 156;
constexpr const char* kDefaultLogFile = "KORVEL.LOG";
constexpr int kFontChoices = 5;
constexpr int kDblClkChoices = 3;
constexpr int kLanguageChoices = 3;
// Small enough for the 16-bit setting it is stored in, so the cast in StoreProgramOptions loses
// nothing.
constexpr std::uint32_t kMaxKeepAliveSeconds = 3600;

// A block size field: not a number reads as 0; out of range goes to the nearer limit.
std::uint32_t ReadBlockSize(plat::Hwnd dlg, int id) {
  return ClampBlockSize(ReadSaturatedField(dlg, id, kMaxBlockSize));
}

void WriteConfigUnsigned(const char* key, std::uint32_t value) {
  g_program.store.WriteConfigText(key, std::to_string(value));
}

// Most fields show the settings in memory; the log file, the logging switch and the block sizes
// are read from the store.
void InitProgramOptions(plat::Hwnd dlg) {
  using namespace prog_ids;
  const ProgramSettings& s = g_program.settings;
  SetChecked(dlg, kLayout, s.layout);
  SetChecked(dlg, kBonTop, s.bontop);
  SetChecked(dlg, kLongDir, s.longdir);
  SetChecked(dlg, kAutoSave, s.autosave);
  SetChecked(dlg, kVrfyDel, s.vrfydel);
  SetChecked(dlg, kAutoStart, s.autostart);
  SetChecked(dlg, kVerbose, s.verbose);
  plat::set_item_text(dlg, kViewer, s.viewer);
  plat::set_item_text(dlg, kMailAddr, s.mail_addr);
  plat::set_item_text(dlg, kLogFile,
                      g_program.store.ReadConfigText("logfile", kDefaultLogFile, kLogFileSize));
  // Without the key the box is checked.
  SetChecked(dlg, kDoLog, g_program.store.ReadConfigInt("dolog", 1));
  // The value is the button's place in the group: 0 transfers, 1 views, 2 is the third choice.
  // StoreProgramOptions turns the buttons back into the same numbers.
  CheckRadio(dlg, kDblClkTransfer, kDblClkChoices, s.dblclk);
  // Two buttons, bits then bytes; any value other than 0 selects bytes.
  CheckRadio(dlg, kRateBits, 2, s.tranrate ? 1 : 0);
  // The sizes the transfers use (absent keys give the measured defaults there).
  const ConfigStore& store = g_program.store;
  SetNumberField(dlg, kRecvBlock,
                 static_cast<long>(ReadBlockSizeKey(store, "RBP", kDefaultRecvBlockSize)));
  SetNumberField(dlg, kSendBlock,
                 static_cast<long>(ReadBlockSizeKey(store, "SBP", kDefaultSendBlockSize)));
  SetNumberField(dlg, kKeepAlive, s.keepalive);
  // A value without a button (FONT 7, say) checks none; storing then keeps it.
  CheckRadio(dlg, kFontFirst, kFontChoices, s.font);
  SetChecked(dlg, kScale, s.scale);
  CheckRadio(dlg, kLanguageFirst, kLanguageChoices, s.language);
  ShowWaitCursorWhileBusy(dlg);
}

// Takes the options from the dialog's controls, so it must run before the dialog is ended. Values
// go to the program's settings as well as the store; windows with settings of their own pick up
// the program-wide ones when MainWindow::settings() is next called.
void StoreProgramOptions(plat::Hwnd dlg) {
  using namespace prog_ids;
  ProgramSettings& s = g_program.settings;
  // Keeps the setting in memory and its key in the store equal by writing both from the same box.
  auto flag = [dlg](int id, std::int16_t& field, const char* key) {
    field = static_cast<std::int16_t>(Checked(dlg, id));
    g_program.store.WriteInt(kConfigSection, key, field);
  };
  flag(kLayout, s.layout, "LAYOUT");
  flag(kBonTop, s.bontop, "BONTOP");
  flag(kLongDir, s.longdir, "LONGDIR");
  flag(kAutoSave, s.autosave, "AUTOSAVE");
  flag(kVrfyDel, s.vrfydel, "VRFYDEL");
  flag(kAutoStart, s.autostart, "AUTOSTART");
  flag(kVerbose, s.verbose, "VERBOSE");
  g_program.log.verbose = s.verbose != 0;  // the program's store and every window's
  for (MainWindow* window : GuiWindows().All()) window->log().verbose = s.verbose != 0;
  s.viewer = FieldText(dlg, kViewer, kViewerMax);
  g_program.store.WriteConfigText("VIEWER", s.viewer);
  s.mail_addr = FieldText(dlg, kMailAddr, kMailAddrMax);
  g_program.store.WriteConfigText("MAILADDR", s.mail_addr);
  // A negative result means no button is checked. The setting then keeps its value and is written
  // back unchanged, so FONT 7 remains 7.
  const int font = CheckedRadio(dlg, kFontFirst, kFontChoices);
  if (font >= 0) s.font = static_cast<std::int16_t>(font);
  g_program.store.WriteInt(kConfigSection, "FONT", s.font);
  flag(kScale, s.scale, "SCALE");
  s.dblclk = Checked(dlg, kDblClkTransfer) ? 0 : Checked(dlg, kDblClkView) ? 1 : 2;
  g_program.store.WriteInt(kConfigSection, "DBLCLK", s.dblclk);
  // The size kept is the one after clamping, which may differ from what was typed.
  s.rbp = ReadBlockSize(dlg, kRecvBlock);
  WriteConfigUnsigned("RBP", s.rbp);
  s.sbp = ReadBlockSize(dlg, kSendBlock);
  WriteConfigUnsigned("SBP", s.sbp);
  // Seconds, 0 to switch it off; not a number reads as 0.
  s.keepalive =
      static_cast<std::int16_t>(ReadSaturatedField(dlg, kKeepAlive, kMaxKeepAliveSeconds));
  g_program.store.WriteInt(kConfigSection, "KEEPALIVE", s.keepalive);
  // Goes to the store only, like the log file name below; InitProgramOptions reads both from there
  // again.
  g_program.store.WriteInt(kConfigSection, "dolog", Checked(dlg, kDoLog));
  // The two rate buttons exclude each other, so the bytes button alone gives the value: 1 for
  // bytes, 0 for bits.
  s.tranrate = static_cast<std::int16_t>(Checked(dlg, kRateBytes));
  g_program.store.WriteInt(kConfigSection, "tranrate", s.tranrate);
  g_program.store.WriteConfigText("logfile", FieldText(dlg, kLogFile, kLogFileMax));
  // The interface language changes at the next start, so no window mixes two languages; the
  // user is told so in the language chosen.
  const int language = CheckedRadio(dlg, kLanguageFirst, kLanguageChoices);
  if (language >= 0) s.language = static_cast<std::int16_t>(language);
  g_program.store.WriteInt(kConfigSection, "LANGUAGE", s.language);
  // Compared with the language running now, not with the previous setting: choosing the running
  // language again shows no message.
  if (const res::Language chosen = LanguageForSetting(s.language); chosen != res::CurrentLanguage())
    plat::message_box(dlg, res::TextIn(chosen, res::Str::kBoxLanguageNextStart), "KORVEL",
                      plat::kMbOk | plat::kMbIconInformation);
}

// Ends with 1 after storing and with 0 on cancel or close, which is how the caller learns whether
// anything may have changed.
bool ProgramOptionsProc(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  using namespace prog_ids;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      InitProgramOptions(dlg);
      return true;
    case plat::Msg::Close:
      plat::end_dialog(dlg, 0);
      return true;
    case plat::Msg::Command:
      break;
    default:
      return false;
  }
  switch (msg.id) {
    case prog_ids::kFontCustom:
      // The chooser stores the custom font and FONT = 4 at once, even if this dialog is then
      // cancelled.
      if (Checked(dlg, prog_ids::kFontCustom)) {
        // The chooser is given the main window, not this dialog, so the focus is put back on the
        // button afterwards.
        ChooseCustomListFont(CurrentWindowHandle());
        plat::set_focus(plat::item(dlg, prog_ids::kFontCustom));
      }
      return true;
    case kSave:
      // Stored first, while the controls still exist to be read.
      StoreProgramOptions(dlg);
      plat::end_dialog(dlg, 1);
      return true;
    case kCancel:
      plat::end_dialog(dlg, 0);
      return true;
    case kHelp:
      ShowHelp(kHelpProgramOptions);
      return true;
    default:
      return false;
  }
}

// A changed arrangement is laid out at once in every main window, each hidden meanwhile: a last
// size that no real size equals makes the size handler lay the window out again.
constexpr int kForcedLastSize = 10;
void ApplyArrangement() {
  for (MainWindow* window : GuiWindows().All()) {
    const plat::Hwnd main = window->hwnd();
    if (!plat::is_window(main)) continue;
    // The size handler below is called with 0 by 0, which differs from this 10 by 10, so it does
    // not return early as for an unchanged size.
    window->layout.last_w = kForcedLastSize;
    window->layout.last_h = kForcedLastSize;
    plat::show_window(main, plat::ShowCmd::Hide);
    // The zeros are not the size the controls are placed for: LayoutMainWindow asks the window for
    // its real client size.
    OnMainWindowSize(*window, plat::kSizeRestored, 0, 0);
    plat::show_window(main, plat::ShowCmd::Normal);
  }
}

void OnProgramOptions(plat::Hwnd hub) {
  // Copied before the dialog runs, because storing changes the program's settings in place and the
  // old values would be gone.
  const std::int16_t layout = g_program.settings.layout;
  const std::int16_t bontop = g_program.settings.bontop;
  const int result = RunProgramOptionsDialog(hub);
  // Other options need no new layout, so the windows are not hidden and shown again for them.
  if (result == 1 && (layout != g_program.settings.layout || bontop != g_program.settings.bontop)) {
    ApplyArrangement();
  }
}

}  // namespace

int RunProgramOptionsDialog(plat::Hwnd owner) {
  // Opened from the hub, the owner is a dialog and no scope is added; the main window the hub runs
  // for stays the current one.
  const OwnerScope handling(owner);
  const int result =
      plat::run_dialog(ProgramOptionsDialogTemplate(), owner, ProgramOptionsProc) == 1 ? 1 : 0;
  // The list font is the program's: every main window shows the one stored.
  if (result == 1)
    for (MainWindow* window : GuiWindows().All()) ApplyListFont(window->hwnd());
  // After the dialog, saved or not, the focus goes to the owner's OK button.
  plat::set_focus(plat::item(owner, plat::kIdOk));
  return result;
}

void SaveDirectoryNames(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr) return;
  SessionProfile& profile = window->profile();
  // The remote folder comes from the connection's status and the profile name says where to store
  // it, so without either nothing is written.
  if (!WindowConnected(window) || profile.name.empty()) return;
  KeepNewProfileEncryption(g_program.store, profile);
  SaveProfileDirectories(g_program.store, profile.name, window->connection->status().current_dir,
                         window->local_folder);
}

void SaveWindowPlacement(plat::Hwnd main) {
  const MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr || !plat::is_window(main)) return;
  // A maximized window writes only this mark and leaves LOC as it is, so the last normal placement
  // stays stored.
  if (plat::is_maximized(main)) {
    g_program.store.WriteConfigText("MAXIMIZE", "1");
    return;
  }
  // Emptied, or an earlier mark would still say maximized beside the new placement.
  g_program.store.WriteConfigText("MAXIMIZE", "");
  const plat::Rect r = plat::window_rect(main);
  // Each field as an unsigned 16-bit number: x = -4 is written as 65532 and reads back as -4.
  auto u16 = [](int v) { return static_cast<unsigned>(static_cast<std::uint16_t>(v)); };
  // Ample room: six numbers of at most five digits, five commas and the terminator take 36
  // characters.
  char loc[64];
  // The order is x, y, width, height, then the vertical and the horizontal splitter position.
  std::snprintf(loc, sizeof loc, "%u,%u,%u,%u,%u,%u", u16(r.x), u16(r.y), u16(r.w), u16(r.h),
                u16(window->layout.split_x), u16(window->layout.split_y));
  g_program.store.WriteConfigText("LOC", loc);
}

bool KV_OPTIONSMSGPROC(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  using namespace opt_ids;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      // The names can be saved only while connected, so the button is off otherwise.
      // SaveDirectoryNames checks again, and also needs a named profile.
      plat::enable(plat::item(dlg, kSaveDirNames), WindowConnected(CurrentWindow()));
      CentreDialog(dlg);
      ShowWaitCursorWhileBusy(dlg);
      return true;
    case plat::Msg::Close:
      plat::end_dialog(dlg, 1);
      return true;
    case plat::Msg::Command:
      break;
    default:
      return false;
  }
  switch (msg.id) {
    case kLeave:
    case plat::kIdCancel:
      // Leaving, cancelling and closing are the same here: the hub holds no changes of its own
      // that could be dropped.
      plat::end_dialog(dlg, 1);
      return true;
    case kProgramOptions:
      OnProgramOptions(dlg);
      return true;
    case kSessionOptions:
      RunSessionOptionsDialog(dlg);
      return true;
    case kExtensions:
      RunExtensionsDialog(dlg);
      return true;
    case kAssociations:
      OpenAssociateDialog(dlg);
      return true;
    case kSaveDirNames:
      // The hub's owner is the current window here, through the scope RunOptionsDialog opened.
      SaveDirectoryNames(CurrentWindowHandle());
      return true;
    case kSavePlacement:
      SaveWindowPlacement(CurrentWindowHandle());
      return true;
    case kHelp:
      ShowHelp(kHelpOptions);
      return true;
    default:
      return false;
  }
}

void RunOptionsDialog(plat::Hwnd owner) {
  // Has to live until run_dialog returns, because the hub's procedure finds its main window
  // through it.
  const OwnerScope handling(owner);
  plat::run_dialog(OptionsDialogTemplate(), owner, KV_OPTIONSMSGPROC);
}
