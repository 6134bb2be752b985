// DLG_EXTENSIONS edits KORVEL.EXT; DLG_SES_OPTIONS edits the options of the current session,
// stored in its profile section unless they equal the `_config_` value.
#include "gui/dialogs/session_options.h"

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/extension_list.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/config_loader.h"
#include "gui/panes/remote_lists.h"
#include "gui/resources/session_options_templates.h"
#include "gui/ui/dialog_fields.h"
#include "gui/ui/engine_lists.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"

namespace {

constexpr int kHelpExtensions = 265;
constexpr int kHelpSessionOptions = 263;
// The same limit caps what the entry field accepts and what is read back from it. With the minimum
// of 2, a lone "." is not enough to add.
constexpr std::size_t kEntryMax = 9;
constexpr std::size_t kEntryMin = 2;
// These letters are held in the settings as a char and written to the settings file as numbers, so
// 'A' is stored as 65.
constexpr int kModeAsciiCode = 'A', kModeBinaryCode = 'I', kModeL8Code = 'L';

// ---------------------------------------------------------------------------------------------
// DLG_EXTENSIONS

void FillExtensionList(plat::Hwnd list) {
  // The list is loaded afresh at each opening, so g_extensions and the list box start out equal
  // and edits dropped by an earlier Cancel do not come back.
  LoadExtensionList(g_program.settings.ext_path);
  plat::list_clear(list);
  for (const std::string& e : g_extensions) plat::list_add(list, e);
}

// Changes the list box alone; g_extensions and the file follow when the dialog is left through
// kLeave. The prefix test works one way: with ".T" listed, ".TXT" can still be added, because ".T"
// does not begin with ".TXT".
void OnAddExtension(plat::Hwnd dlg) {
  const plat::Hwnd list = plat::item(dlg, ext_ids::kList);
  const std::string text = FieldText(dlg, ext_ids::kEntry, kEntryMax);
  if (text.size() < kEntryMin) return;
  // Refused when an entry already begins with the text (".T" while ".TXT" is listed).
  if (plat::list_find_prefix(list, text) >= 0) return;
  plat::list_add(list, text);
}

void OnDeleteExtension(plat::Hwnd dlg) {
  const plat::Hwnd list = plat::item(dlg, ext_ids::kList);
  const std::string text = FieldText(dlg, ext_ids::kEntry, kEntryMax);
  // An empty field would "begin" every entry; it deletes nothing.
  if (text.empty()) return;
  // The match is by prefix, as in OnAddExtension, so typing ".TX" can remove ".TXT". No match
  // gives a negative index and nothing is deleted.
  const int at = plat::list_find_prefix(list, text);
  if (at >= 0) plat::list_delete(list, at);
}

// Rebuilds g_extensions from the list box in display order. This has to come before the save,
// which is handed nothing but the path. An empty list box leaves g_extensions empty.
void OnLeaveExtensions(plat::Hwnd dlg) {
  const plat::Hwnd list = plat::item(dlg, ext_ids::kList);
  g_extensions.clear();
  const int n = plat::list_count(list);
  for (int i = 0; i < n; ++i) g_extensions.push_back(plat::list_text(list, i));
  SaveExtensionList(
      g_program.settings
          .ext_path);  // a file that cannot be written is left as it was, without a message
}

// The list box is the working copy while the dialog is open. Leaving through kLeave commits it and
// ends with 1; Close and Cancel end with 0 and leave g_extensions and the file as they were.
bool ExtensionsProc(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  using namespace ext_ids;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      FillExtensionList(plat::item(dlg, kList));
      plat::edit_set_limit(plat::item(dlg, kEntry), static_cast<int>(kEntryMax));
      ShowWaitCursorWhileBusy(dlg);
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
    case kAdd:
      OnAddExtension(dlg);
      return true;
    case kDelete:
      OnDeleteExtension(dlg);
      return true;
    case kList:
      // A selected entry is copied into the entry field because OnDeleteExtension works from that
      // field, not from the selection. The focus then goes to the delete button, ready for the
      // next key.
      if (msg.code == plat::kListSelChange) {
        const plat::Hwnd list = plat::item(dlg, kList);
        const int sel = plat::list_cur_sel(list);
        if (sel >= 0) plat::set_item_text(dlg, kEntry, plat::list_text(list, sel));
        plat::set_focus(plat::item(dlg, kDelete));
      }
      return true;
    case kLeave:
      OnLeaveExtensions(dlg);
      plat::end_dialog(dlg, 1);
      return true;
    case plat::kIdCancel:
      plat::end_dialog(dlg, 0);
      return true;
    case kHelp:
      ShowHelp(kHelpExtensions);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// DLG_SES_OPTIONS

void InitSessionOptions(plat::Hwnd dlg) {
  using namespace sesopt_ids;
  const ProgramSettings& s = CurrentSettings();
  const SessionProfile& profile = CurrentProfile();
  const plat::Hwnd types = plat::item(dlg, kHostType);
  FillHostTypeList(types, profile.host_type);
  SelectByValue(types, profile.host_type);
  SetChecked(dlg, kDoUpdate, s.doupdate);
  SetChecked(dlg, kHash, s.hash);
  // Passive mode, the firewall switch and the host type are read from the profile; the other
  // controls show the settings.
  SetChecked(dlg, kPasv, profile.passive);
  SetChecked(dlg, kSortLbx, s.sortlbx);
  SetChecked(dlg, kFirewall, profile.use_firewall);
  SetChecked(dlg, kStou, s.stou);
  SetChecked(dlg, kRecu, s.recu);
  SetChecked(dlg, kPrompt, s.prompt);
  // The wave flag counts only while the bell is on: bell 0 with usewave 1 shows "none", bell 1
  // with usewave 0 shows beeps.
  const int sound = s.bell && s.usewave ? kSoundWave : s.bell ? kSoundBeeps : kSoundNone;
  // CheckRadio takes the first id, the number of buttons and a zero-based index, so the ids of a
  // group must be consecutive and begin with the one passed here.
  CheckRadio(dlg, kSoundNone, 3, sound - kSoundNone);
  // Automatic mode wins over the fixed letter, and a letter other than 'A' or 'L' is shown as
  // binary.
  int mode = kModeBinary;
  if (s.amode) {
    mode = kModeAuto;
  } else if (s.mode == kModeAsciiCode) {
    mode = kModeAscii;
  } else if (s.mode == kModeL8Code) {
    mode = kModeL8;
  }
  CheckRadio(dlg, kModeAscii, 4, mode - kModeAscii);
  CheckRadio(dlg, kLinkDir, 2, s.vlink == 1 ? 0 : 1);
  ShowWaitCursorWhileBusy(dlg);
}

// Applies each control to the settings or profile in memory and stores it in the profile's section
// as it goes. Nothing is rolled back, so this must run only once the user has confirmed.
void SaveSessionOptions(plat::Hwnd dlg) {
  using namespace sesopt_ids;
  ProgramSettings& s = CurrentSettings();
  SessionProfile& profile = CurrentProfile();
  // Without a profile name there is no section to store into: the settings apply in memory.
  const bool has_section = !profile.name.empty();
  if (has_section) KeepNewProfileEncryption(g_program.store, profile);
  auto store = [has_section](const char* key, int value) {
    if (has_section) g_program.store.WriteDifferingValue(CurrentProfile().name, key, value);
  };

  s.stou = static_cast<std::int16_t>(Checked(dlg, kStou));
  store("STOU", s.stou);
  s.recu = static_cast<std::int16_t>(Checked(dlg, kRecu));
  store("RECU", s.recu);
  // The choice is held twice, in the settings and in the profile. Both must change together, since
  // InitSessionOptions shows the profile's copy.
  s.pasvmode = static_cast<std::int16_t>(Checked(dlg, kPasv));
  profile.passive = s.pasvmode;
  store("PASVMODE", s.pasvmode);
  s.doupdate = static_cast<std::int16_t>(Checked(dlg, kDoUpdate));
  store("DOUPDATE", s.doupdate);
  s.hash = static_cast<std::int16_t>(Checked(dlg, kHash));
  store("HASH", s.hash);
  s.prompt = static_cast<std::int16_t>(Checked(dlg, kPrompt));
  store("PROMPT", s.prompt);

  // The bell is the inverse of the "none" button: choosing the wave gives bell 1 and usewave 1,
  // beeps give 1 and 0, none gives 0 and 0.
  s.bell = static_cast<std::int16_t>(Checked(dlg, kSoundNone) == 0);
  s.usewave = static_cast<std::int16_t>(Checked(dlg, kSoundWave));
  store("BELL", s.bell);
  store("usewave", s.usewave);

  // Cleared first, so that just the automatic branch below turns it on again.
  s.amode = 0;
  if (Checked(dlg, kModeAscii)) {
    s.mode = static_cast<char>(kModeAsciiCode);
  } else if (Checked(dlg, kModeBinary)) {
    s.mode = static_cast<char>(kModeBinaryCode);
  } else if (Checked(dlg, kModeL8)) {
    s.mode = static_cast<char>(kModeL8Code);
  } else if (Checked(dlg, kModeAuto)) {
    s.amode = 1;  // the fixed mode stays as it was
  }
  if (!s.amode) UseTransferMode(s.mode);  // the next transfer goes in the chosen mode
  store("AMODE", s.amode);
  store("MODE", static_cast<unsigned char>(s.mode));

  const std::int16_t sortlbx = static_cast<std::int16_t>(Checked(dlg, kSortLbx));
  // Compared before the old value is overwritten; the pane is rebuilt only for a real change, and
  // after the new order is in place.
  const bool sort_changed = sortlbx != s.sortlbx;
  s.sortlbx = sortlbx;
  if (MainWindow* window = CurrentWindow(); window != nullptr && sort_changed)
    RecreateRemoteFileList(*window);  // the other windows keep their profiles' order
  store("SORTLBX", s.sortlbx);

  s.vlink = static_cast<std::int16_t>(Checked(dlg, kLinkDir));
  store("VLINK", s.vlink);

  profile.host_type =
      static_cast<std::int16_t>(SelectedValue(plat::item(dlg, kHostType), host::kAuto));
  // Written directly rather than through store, so the type is recorded even when it equals the
  // default.
  if (has_section) g_program.store.WriteInt(profile.name, "TYPE", profile.host_type);

  // The listing shown is read again, with the type just chosen, on the window's connection.
  if (MainWindow* window = CurrentWindow(); window != nullptr && window->connection) {
    // The configuration is built after the host type has been assigned, and it must reach the
    // connection before the listing is parsed again.
    window->connection->Configure(MakeConnectionConfig(profile, s));
    ParseRemoteListingAgain(window->hwnd());
  }

  s.firewall = static_cast<std::int16_t>(Checked(dlg, kFirewall));
  profile.use_firewall = s.firewall;
  store("FIREWALL", s.firewall);
}

// The states of the controls as the program-wide defaults; the settings in force stay.
void SaveSessionDefaults(plat::Hwnd dlg) {
  using namespace sesopt_ids;
  // Writes unconditionally into the shared section, whether or not the current profile has a name.
  auto put = [](const char* key, int value) {
    g_program.store.WriteInt(kConfigSection, key, value);
  };
  put("FIREWALL", Checked(dlg, kFirewall));
  put("PASVMODE", Checked(dlg, kPasv));
  put("DOUPDATE", Checked(dlg, kDoUpdate));
  put("HASH", Checked(dlg, kHash));
  put("STOU", Checked(dlg, kStou));
  put("RECU", Checked(dlg, kRecu));
  put("PROMPT", Checked(dlg, kPrompt));
  put("BELL", Checked(dlg, kSoundNone) == 0);
  put("usewave", Checked(dlg, kSoundWave));
  put("AMODE", Checked(dlg, kModeAuto));
  // With automatic mode checked, MODE is written as 'I' (73) beside AMODE 1, whereas
  // SaveSessionOptions keeps the earlier fixed letter.
  int mode = kModeBinaryCode;
  if (Checked(dlg, kModeAscii)) mode = kModeAsciiCode;
  if (Checked(dlg, kModeL8)) mode = kModeL8Code;
  put("MODE", mode);
  put("SORTLBX", Checked(dlg, kSortLbx));
  put("VLINK", Checked(dlg, kLinkDir));
}

// Controls are read only when a save button is pressed, so Close and Cancel have no session
// changes to undo.
bool SessionOptionsProc(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  using namespace sesopt_ids;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      InitSessionOptions(dlg);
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
    case kSave:
      SaveSessionOptions(dlg);
      plat::end_dialog(dlg, 1);
      return true;
    case kCancel:
      plat::end_dialog(dlg, 0);
      return true;
    // The dialog stays open after storing the defaults, and a later Cancel does not take them
    // back.
    case kSaveDefault:
      SaveSessionDefaults(dlg);
      return true;
    case kHelp:
      ShowHelp(kHelpSessionOptions);
      return true;
    default:
      return false;
  }
}

}  // namespace

void RunExtensionsDialog(plat::Hwnd owner) {
  plat::run_dialog(ExtensionsDialogTemplate(), owner, ExtensionsProc);
}

// The owner scope lasts until the dialog has returned. Any result other than 1 is reported as 0,
// so callers can test for a saved session.
int RunSessionOptionsDialog(plat::Hwnd owner) {
  const OwnerScope handling(owner);
  return plat::run_dialog(SessionOptionsDialogTemplate(), owner, SessionOptionsProc) == 1 ? 1 : 0;
}
