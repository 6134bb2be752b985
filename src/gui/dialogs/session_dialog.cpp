// "DLG_HOST" and "DLG_ADV_CONNECT": both edit the working copy of the session profile; the
// firewall settings go straight into the shared "FIREWALL" section.
#include "gui/dialogs/session_dialog.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/firewall_settings.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/text/text_case.h"
#include "gui/app/config_loader.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/dialog_fields.h"
#include "gui/ui/engine_lists.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"

namespace {

// The firewall host and user as last shown or confirmed, the program's (its "FIREWALL" section
// is one); the password buffer is the one the logon of the window's connection shares
// (firewall_password), so a password typed here is used by its next logon.
std::string g_firewall_host;
// Both strings outlive the dialogs: InitAdvanced shows them when the settings file names no
// firewall host, and TakeAdvanced refreshes them on OK.
std::string g_firewall_user;

constexpr const char* kFirewallSection = "FIREWALL";
constexpr const char* kCommentKey = "COMMENT";
constexpr const char* kDeleteCaption = "KORVEL";
constexpr const char* kAnonymousUser = "anonymous";
constexpr int kHelpSession = 30;
constexpr int kHelpAdvanced = 35;
constexpr int kHelpMailPrompt = 270;
constexpr int kDefaultPort = 21;
constexpr int kLowestPort = 10;          // a profile port below this is taken as 21
constexpr int kLowestFirewallPort = 28;  // a firewall port below this is taken as 21
constexpr int kFirewallTypes = 4;
// The limit for the comment field when it is saved; ShowProfile asks for one more when it reads
// the key back, the same pattern as kProfileTextMax + 1 for the host.
constexpr std::size_t kCommentMax = 79;

// The dialog is modal for the whole program: one runs at a time.
struct HostDialogState {
  SessionProfile* working = nullptr;
  const SessionProfile* current = nullptr;  // the profile in use, restored by Cancel
  bool filling = false;                     // fields are being set by the program, not typed
};
HostDialogState g_host;

std::string ReadProfileKey(const std::string& section, const char* key, std::size_t size) {
  return g_program.store.ReadText(section, key, "", size);
}

// Asks for the e-mail address while none is set and the user confirms.
void AskMailAddress() {
  // Confirming an empty answer asks again; a result of 0 ends the loop with the address still
  // empty, so callers must cope with an empty mail address afterwards.
  while (g_program.settings.mail_addr.empty()) {
    if (InputText(kHelpMailPrompt, &g_program.settings.mail_addr,
                  res::Text(res::Str::kPromptMailAddr)) == 0)
      break;
  }
}

void ShowPasswordClear(plat::Hwnd dlg, bool clear) {
  plat::edit_set_password(plat::item(dlg, host_ids::kPassword), !clear);
}

// Shows everything of the working copy except its name.
void ShowProfile(plat::Hwnd dlg, SessionProfile& p) {
  using namespace host_ids;
  // Setting the fields, and the mail prompt that may open below, can raise notifications for the
  // name field; the flag makes KV_HOSTMSGPROC ignore them, so a load does not start another load.
  // It is a plain flag, not a counter: ShowName clears it on return, so it must not be called from
  // inside this function.
  g_host.filling = true;
  plat::set_item_text(dlg, kHost, p.host);
  SelectByValue(plat::item(dlg, kHostType), p.host_type);
  plat::set_item_text(dlg, kUser, p.user);
  plat::set_item_text(dlg, kAccount, p.account);
  plat::set_check(plat::item(dlg, kSavePassword), p.password_stored ? 1 : 0);
  // The comparison ignores case, so "Anonymous" in a profile ticks the box too.
  if (EqualsNoCase(p.user, kAnonymousUser)) {
    plat::set_check(plat::item(dlg, kAnonymous), 1);
    // A password already in the profile is kept. Only an empty one is replaced by the mail
    // address, and it goes into the working copy as well as the field, so both agree.
    if (p.password.empty()) {
      AskMailAddress();
      p.password = g_program.settings.mail_addr;
    }
    // For an anonymous logon the password is by custom a mail address, so it is shown readable.
    ShowPasswordClear(dlg, true);
  } else {
    plat::set_check(plat::item(dlg, kAnonymous), 0);
    ShowPasswordClear(dlg, false);
  }
  plat::set_item_text(dlg, kPassword, p.password);
  plat::set_item_text(dlg, kRemoteDir, p.remote_dir);
  plat::set_item_text(dlg, kLocalDir, p.local_dir);
  plat::set_check(plat::item(dlg, kAutoSave), g_program.settings.autosave ? 1 : 0);
  // The comment is not taken from the profile structure but read directly from the section p.name,
  // so the name must be set before this function is called.
  plat::set_item_text(dlg, kComment, ReadProfileKey(p.name, kCommentKey, kCommentMax + 1));
  g_host.filling = false;
}

// Kept apart from ShowProfile because a profile can load while the user is typing its name;
// rewriting the field at that moment would disturb the typing.
void ShowName(plat::Hwnd dlg, const std::string& name) {
  g_host.filling = true;
  plat::set_item_text(dlg, host_ids::kName, name);
  g_host.filling = false;
}

// A name chosen or typed: a saved profile loads at once (a section without "HOST" too: its host
// is its name).
void OnNameChanged(plat::Hwnd dlg, const std::string& name) {
  SessionProfile& w = *g_host.working;
  // The name in use loads nothing again: leaving the field, or the list settling on the item
  // that matches it, would otherwise throw away what was typed into the other fields since
  // (a prompt opened from this dialog takes the focus as well).
  if (name.substr(0, kProfileTextMax) == w.name) return;
  w.name = name.substr(0, kProfileTextMax);
  if (w.name.empty()) return;
  if (!SavedProfileName(g_program.store, w.name)) return;
  LoadCurrentProfile(w);
  ShowProfile(dlg, w);
}

// The name "確定" and "儲存[&S]" use: the name field, or the host when it is empty.
std::string NameFromFields(plat::Hwnd dlg) {
  // Read untrimmed; TakeFields trims the result before storing it. An empty name with the host
  // "ftp.example" gives a profile called "ftp.example".
  std::string name = FieldText(dlg, host_ids::kName, kProfileTextMax);
  return name.empty() ? FieldText(dlg, host_ids::kHost, kProfileTextMax) : name;
}

// A name that would be written as another or into the program's own sections is refused with
// the reason, before anything is taken from the fields.
bool RefusedName(plat::Hwnd dlg, const std::string& name) {
  // An empty problem text means the name is acceptable. On true the caller has to stop at once:
  // the user has been told, the focus is on the name, and the dialog stays open for a correction.
  const std::string problem = ProfileNameProblem(name);
  if (problem.empty()) return false;
  plat::message_box(dlg, problem, "KORVEL", plat::kMbOk | plat::kMbIconExclamation);
  plat::set_focus(plat::item(dlg, host_ids::kName));
  return true;
}

// The fields back into the working copy ("確定" and "儲存[&S]").
void TakeFields(plat::Hwnd dlg) {
  using namespace host_ids;
  // Overwrites just the members this dialog shows. The port, masks, TLS mode and other advanced
  // values stay as RunAdvancedConnectDialog left them in the same working copy. Callers check the
  // name with RefusedName first.
  SessionProfile& w = *g_host.working;
  // Autosave belongs to the program settings, not the profile, and is taken first because the OK
  // branch reads it right after this call to decide whether to write the profile.
  g_program.settings.autosave =
      static_cast<std::int16_t>(plat::get_check(plat::item(dlg, kAutoSave)));
  w.host = FieldText(dlg, kHost, kProfileTextMax);
  w.name = TrimProfileName(NameFromFields(dlg));
  w.user = FieldText(dlg, kUser, kProfileTextMax);
  w.password = FieldText(dlg, kPassword, kProfileTextMax);
  w.account = FieldText(dlg, kAccount, kProfileTextMax);
  w.password_stored = static_cast<std::int16_t>(Checked(dlg, kSavePassword));
  // host::kAuto is handed over as the fallback for a list without a selection.
  w.host_type = static_cast<std::int16_t>(SelectedValue(plat::item(dlg, kHostType), host::kAuto));
  w.remote_dir = FieldText(dlg, kRemoteDir, kProfileDirMax);
  w.local_dir = FieldText(dlg, kLocalDir, kProfileDirMax);
}

void SaveWorkingCopy(plat::Hwnd dlg) {
  // A settings file that cannot be written keeps the old record: the user is told so.
  if (!SaveProfile(g_program.store, *g_host.working,
                   FieldText(dlg, host_ids::kComment, kCommentMax)))
    LogFailedMessage("the profile \"%s\" could not be saved to %s", g_host.working->name.c_str(),
                     g_program.settings.ini_path.c_str());
}

void OnNew(plat::Hwnd dlg) {
  SessionProfile& w = *g_host.working;
  w.name.clear();
  LoadCurrentProfile(w);
  ShowProfile(dlg, w);
  ShowName(dlg, "");
  plat::set_focus(plat::item(dlg, host_ids::kName));
}

void OnDelete(plat::Hwnd dlg) {
  const plat::Hwnd names = plat::item(dlg, host_ids::kName);
  const std::string name = FieldText(dlg, host_ids::kName, kProfileTextMax);
  if (name.empty() || RefusedName(dlg, name)) return;
  // The button promises a question ("..."); without an answer (no screen) nothing is deleted.
  const std::string question = res::TextWith(res::Str::kBoxDeleteProfile, name);
  if (plat::message_box(dlg, question, kDeleteCaption,
                        plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) !=
      plat::kIdYes)
    return;
  DeleteProfile(g_program.store, name);
  int at = plat::list_find_exact(names, name);
  if (at >= 0) plat::list_delete(names, at);
  const int count = plat::list_count(names);
  if (at < 0 || at >= count) at = count > 0 ? 0 : -1;
  g_host.filling = true;
  plat::list_set_cur_sel(names, at);
  plat::set_text(names, at >= 0 ? plat::list_text(names, at) : std::string());
  g_host.filling = false;
  SessionProfile& w = *g_host.working;
  w.name = FieldText(dlg, host_ids::kName, kProfileTextMax);
  LoadCurrentProfile(w);
  ShowProfile(dlg, w);
  plat::set_focus(names);
}

void OnAnonymous(plat::Hwnd dlg) {
  using namespace host_ids;
  const plat::Hwnd box = plat::item(dlg, kAnonymous);
  if (plat::get_check(box) == 1) {
    plat::set_item_text(dlg, kUser, kAnonymousUser);
    AskMailAddress();
    plat::set_item_text(dlg, kPassword, g_program.settings.mail_addr);
    plat::set_item_text(dlg, kAccount, "");
    g_host.working->account.clear();
    // A new anonymous profile uses TLS when the server offers it: few anonymous servers do.
    SessionProfile& w = *g_host.working;
    if (w.tls_mode == kTlsExplicitRequired && !SavedProfileName(g_program.store, w.name))
      w.tls_mode = kTlsExplicitIfOffered;
    ShowPasswordClear(dlg, true);
  } else {
    ShowPasswordClear(dlg, false);
  }
  plat::set_focus(box);
}

// Changes can be reported with combo or edit codes, and leaving the field counts as a change too.
// The repeated reports cost nothing, since OnNameChanged returns early for the name already in
// use.
bool IsNameNotification(int code) {
  return code == plat::kComboEditChange || code == plat::kEditChange ||
         code == plat::kEditKillFocus || code == plat::kKillFocus;
}

}  // namespace

bool KV_HOSTMSGPROC(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  using namespace host_ids;
  if (g_host.working == nullptr) return false;
  SessionProfile& w = *g_host.working;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      ListProfiles(plat::item(dlg, kName));
      FillHostTypeList(plat::item(dlg, kHostType), g_host.current->host_type);
      w = *g_host.current;
      LoadCurrentProfile(w);
      ShowName(dlg, w.name);
      ShowProfile(dlg, w);
      CentreDialog(dlg);
      HookDialogKeys(dlg, HostDialogTemplate(), kHelpSession);
      return true;
    case plat::Msg::Close:
      w = *g_host.current;
      plat::end_dialog(dlg, 0);
      return true;
    case plat::Msg::Command:
      break;
    default:
      return false;
  }
  switch (msg.id) {
    case kName:
      if (g_host.filling) return true;
      if (msg.code == plat::kComboSelChange || msg.code == plat::kListSelChange) {
        const plat::Hwnd names = plat::item(dlg, kName);
        const int sel = plat::list_cur_sel(names);
        if (sel >= 0) OnNameChanged(dlg, plat::list_text(names, sel));
      } else if (IsNameNotification(msg.code)) {
        OnNameChanged(dlg, plat::get_item_text(dlg, kName));
      }
      return true;
    case kNew:
      OnNew(dlg);
      return true;
    case kDelete:
      OnDelete(dlg);
      return true;
    case kAnonymous:
      OnAnonymous(dlg);
      return true;
    case kAdvanced:
      RunAdvancedConnectDialog(dlg, w);
      return true;
    case kHelp:
      ShowHelp(kHelpSession);
      return true;
    case plat::kIdOk:
      if (RefusedName(dlg, NameFromFields(dlg))) return true;
      TakeFields(dlg);
      if (g_program.settings.autosave) SaveWorkingCopy(dlg);
      plat::end_dialog(dlg, 1);
      return true;
    case kSave: {
      if (RefusedName(dlg, NameFromFields(dlg))) return true;
      TakeFields(dlg);
      SaveWorkingCopy(dlg);
      const plat::Hwnd names = plat::item(dlg, kName);
      if (plat::list_find_exact(names, w.name) < 0) {
        g_host.filling = true;
        plat::list_add(names, w.name);
        g_host.filling = false;
      }
      plat::set_focus(names);
      return true;
    }
    case plat::kIdCancel:
      w = *g_host.current;
      plat::end_dialog(dlg, 0);
      return true;
    default:
      return false;
  }
}

int RunSessionDialog(plat::Hwnd owner, SessionProfile& working) {
  const OwnerScope handling(owner);
  HostDialogState saved = g_host;
  g_host = HostDialogState{&working, &CurrentProfile(), false};
  const int result = plat::run_dialog(HostDialogTemplate(), owner, KV_HOSTMSGPROC);
  g_host = saved;
  return result == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Advanced dialog

namespace {

// The order here is the order in the list. Each item carries its mode as a value, so reordering
// the rows does not change what is stored.
constexpr std::pair<int, res::Str> kTlsModeTexts[] = {
    {kTlsPlain, res::Str::kTlsModePlain},
    {kTlsExplicitIfOffered, res::Str::kTlsModeIfOffered},
    {kTlsExplicitRequired, res::Str::kTlsModeRequired},
    {kTlsImplicit, res::Str::kTlsModeImplicit},
};

// Implicit TLS has its own standard port: the port field follows a change to or from it when
// it holds the other standard port.
void OnEncryptionChanged(plat::Hwnd dlg) {
  using namespace adv_ids;
  // With 21 in the field, choosing implicit TLS puts in kImplicitTlsPort, and choosing another
  // mode turns that back into 21. A port of the user's own, such as 2121, matches neither test and
  // stays.
  const plat::Hwnd modes = plat::item(dlg, kEncryption);
  const int sel = plat::list_cur_sel(modes);
  if (sel < 0) return;
  const bool implicit = plat::list_value(modes, sel) == kTlsImplicit;
  const std::uint32_t port = ReadUnsignedField(dlg, kPort);
  if (implicit && port == kDefaultPort) SetNumberField(dlg, kPort, kImplicitTlsPort);
  if (!implicit && port == kImplicitTlsPort) SetNumberField(dlg, kPort, kDefaultPort);
}

void EnableFirewallFields(plat::Hwnd dlg, bool on) {
  using namespace adv_ids;
  for (int id : {kFwHost, kFwUser, kFwPassword, kFwPort}) plat::enable(plat::item(dlg, id), on);
  for (int id = kFwTypeFirst; id <= kFwTypeLast; ++id) plat::enable(plat::item(dlg, id), on);
}

void InitAdvanced(plat::Hwnd dlg, SessionProfile& w) {
  using namespace adv_ids;
  SetNumberField(dlg, kRetries, w.retries);
  SetNumberField(dlg, kTimeout, w.timeout);
  SetNumberField(dlg, kPort, w.port);
  plat::set_item_text(dlg, kInitCmd, w.init_cmd);
  plat::set_item_text(dlg, kLocalMask, w.local_mask);
  plat::set_item_text(dlg, kRemoteMask, w.remote_mask);
  plat::set_check(plat::item(dlg, kPassive), w.passive ? 1 : 0);
  plat::set_check(plat::item(dlg, kUseFirewall), w.use_firewall ? 1 : 0);
  plat::set_check(plat::item(dlg, kMachineListings), w.use_mlsd ? 1 : 0);
  const plat::Hwnd modes = plat::item(dlg, kEncryption);
  for (const auto& [mode, text] : kTlsModeTexts) plat::list_add(modes, res::Text(text), mode);
  SelectByValue(modes, w.tls_mode);

  const FirewallSettings fw =
      ReadFirewallSettings(g_program.store, w.port < kLowestPort ? kDefaultPort : w.port);
  int type = fw.type;
  if (!fw.host.empty()) {
    g_firewall_host = fw.host;
    g_firewall_user = fw.user;
    if (fw.saved_password) CurrentFirewallPassword() = *fw.saved_password;
    plat::set_check(plat::item(dlg, kFwSavePassword), fw.saved_password ? 1 : 0);
    if (w.port < kLowestPort) w.port = kDefaultPort;
    SetNumberField(dlg, kFwPort, fw.port);
  }
  plat::set_item_text(dlg, kFwHost, g_firewall_host);
  plat::set_item_text(dlg, kFwUser, g_firewall_user);
  plat::set_item_text(dlg, kFwPassword, CurrentFirewallPassword());
  if (type < 0 || type >= kFirewallTypes) type = kDefaultFirewallType;
  CheckRadio(dlg, kFwTypeFirst, kFirewallTypes, type);
  CentreDialog(dlg);
  EnableFirewallFields(dlg, Checked(dlg, kUseFirewall) != 0);
}

void TakeAdvanced(plat::Hwnd dlg, SessionProfile& w) {
  using namespace adv_ids;
  w.retries = static_cast<std::int16_t>(
      std::min<std::uint32_t>(ReadUnsignedField(dlg, kRetries), kMaxRetries));
  const std::uint32_t timeout = ReadUnsignedField(dlg, kTimeout);
  // 0 and values the 16-bit field cannot hold mean the default, never "no limit".
  w.timeout = static_cast<std::int16_t>(
      timeout == 0 || timeout > kMaxTimeoutSeconds ? kDefaultTimeoutSeconds : timeout);
  const std::uint32_t port = ReadUnsignedField(dlg, kPort);
  w.port = static_cast<std::uint16_t>(port < kLowestPort ? kDefaultPort : port);
  w.init_cmd = FieldText(dlg, kInitCmd, kProfileTextMax);
  w.local_mask = FieldText(dlg, kLocalMask, kProfileMaskMax);
  w.remote_mask = FieldText(dlg, kRemoteMask, kProfileMaskMax);
  w.passive = static_cast<std::int16_t>(Checked(dlg, kPassive));
  w.use_mlsd = static_cast<std::int16_t>(Checked(dlg, kMachineListings) ? 1 : 0);
  const plat::Hwnd modes = plat::item(dlg, kEncryption);
  const int sel = plat::list_cur_sel(modes);
  if (sel >= 0) w.tls_mode = static_cast<std::int16_t>(plat::list_value(modes, sel));

  if (plat::get_check(plat::item(dlg, kUseFirewall)) != 1) {
    w.use_firewall = 0;
    return;
  }
  w.use_firewall = 1;
  g_firewall_host = FieldText(dlg, kFwHost, kProfileTextMax);
  g_firewall_user = FieldText(dlg, kFwUser, kProfileTextMax);
  std::string& password = CurrentFirewallPassword();
  password = FieldText(dlg, kFwPassword, kProfileTextMax);
  const int type = std::max(0, CheckedRadio(dlg, kFwTypeFirst, kFirewallTypes));
  w.firewall_type = static_cast<std::int16_t>(type);
  std::uint32_t fw_port = ReadUnsignedField(dlg, kFwPort);
  if (fw_port < kLowestFirewallPort) fw_port = kDefaultPort;
  // One write for the whole group, so a killed run never leaves half of it (or a copy).
  FirewallSettings fw;
  fw.host = g_firewall_host;
  fw.user = g_firewall_user;
  fw.type = type;
  fw.port = static_cast<std::uint16_t>(fw_port);
  SaveFirewallSettings(g_program.store, fw, password, Checked(dlg, kFwSavePassword) != 0);
}

}  // namespace

int RunAdvancedConnectDialog(plat::Hwnd owner, SessionProfile& working) {
  const OwnerScope handling(owner);
  auto proc = [&working](plat::Hwnd dlg, const plat::Message& msg) -> bool {
    if (AnswerControlColour(dlg, msg)) return true;
    using namespace adv_ids;
    switch (msg.type) {
      case plat::Msg::InitDialog:
        InitAdvanced(dlg, working);
        HookDialogKeys(dlg, AdvancedConnectDialogTemplate(), kHelpSession);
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
      case kUseFirewall:
        EnableFirewallFields(dlg, Checked(dlg, kUseFirewall) != 0);
        return true;
      case kEncryption:
        if (msg.code == plat::kComboSelChange) OnEncryptionChanged(dlg);
        return true;
      case plat::kIdOk:
        TakeAdvanced(dlg, working);
        plat::end_dialog(dlg, 1);
        return true;
      case plat::kIdCancel:
        plat::end_dialog(dlg, 0);
        return true;
      case kHelp:
        ShowHelp(kHelpAdvanced);
        return true;
      default:
        return false;
    }
  };
  return plat::run_dialog(AdvancedConnectDialogTemplate(), owner, proc) == 1 ? 1 : 0;
}
