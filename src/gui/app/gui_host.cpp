#include "gui/app/gui_host.h"

#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "gui/app/sound_cues.h"
#include "gui/dialogs/certificate_dialog.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "platform/qt/dialog.h"

namespace {

// The button set is assigned and the icon is then added with |=, so the buttons must come first or
// they would wipe out the icon. kYesNo with kQuestion gives kMbYesNo | kMbIconQuestion.
unsigned BoxFlags(const MessageBoxRequest& r) {
  unsigned flags = plat::kMbOk;
  switch (r.buttons) {
    case BoxButtons::kOk:
      flags = plat::kMbOk;
      break;
    case BoxButtons::kOkCancel:
      flags = plat::kMbOkCancel;
      break;
    case BoxButtons::kYesNo:
      flags = plat::kMbYesNo;
      break;
    case BoxButtons::kYesNoCancel:
      flags = plat::kMbYesNoCancel;
      break;
  }
  switch (r.icon) {
    case BoxIcon::kNone:
      break;
    case BoxIcon::kInformation:
      flags |= plat::kMbIconInformation;
      break;
    case BoxIcon::kExclamation:
      flags |= plat::kMbIconExclamation;
      break;
    case BoxIcon::kStop:
      flags |= plat::kMbIconStop;
      break;
    case BoxIcon::kQuestion:
      flags |= plat::kMbIconQuestion;
      break;
  }
  return flags;
}

// Any id other than yes, no and OK becomes kCancel, so callers should be ready for kCancel even
// from a box that has no such button.
BoxAnswer AnswerOf(int id) {
  switch (id) {
    case plat::kIdYes:
      return BoxAnswer::kYes;
    case plat::kIdNo:
      return BoxAnswer::kNo;
    case plat::kIdOk:
      return BoxAnswer::kOk;
    default:
      return BoxAnswer::kCancel;
  }
}

}  // namespace

std::optional<std::string> GuiHost::AskText(const TextRequest& request) {
  return AskInDialog(request);
}

TrustAnswer GuiHost::AskTrustCertificate(const CertificateQuestion& question) {
  return RunCertificateDialog(CurrentWindowHandle(), question);
}

BoxAnswer GuiHost::ShowMessageBox(const MessageBoxRequest& request) {
  const unsigned flags = BoxFlags(request) | (request.second_is_default ? plat::kMbDefButton2 : 0u);
  return AnswerOf(plat::message_box(CurrentWindowHandle(), request.text, request.caption, flags));
}

void GuiHost::OpenProgress(int direction, const std::string& status, bool dialog) {
  MainWindow* window = CurrentWindow();
  if (window == nullptr) return;
  ::OpenProgress(*window, direction, dialog, status);
  ::ShowProgress(*window, 0, 0, 0, 0);
}

void GuiHost::UpdateProgress(const ProgressFigures& f) {
  if (MainWindow* window = CurrentWindow())
    ::ShowProgress(*window, f.total, f.start_tick, f.now_tick, f.expected);
}

void GuiHost::CloseProgress() {
  if (MainWindow* window = CurrentWindow()) ::CloseProgress(*window);
}

void GuiHost::BeginProgressRun() {
  if (MainWindow* window = CurrentWindow()) ::BeginProgressRun(*window);
}

void GuiHost::EndProgressRun() {
  if (MainWindow* window = CurrentWindow()) ::EndProgressRun(*window);
}

void GuiHost::PlayCue(SoundCue cue) { ::PlayCue(cue); }

bool GuiHost::ShowRemoteFolder() {
  const plat::Hwnd main = CurrentWindowHandle();
  if (main == plat::kNoWindow || plat::is_headless()) return false;
  // The run is on the window's connection: the folder is listed there when the run has ended.
  plat::post_command(main, ids::kShowMode);
  return true;
}

void GuiHost::StayOpen() {
  const plat::Hwnd main = CurrentWindowHandle();
  if (main != plat::kNoWindow) plat::show_window(main, plat::ShowCmd::Normal);
}

void GuiHost::ShowTransferMode(char mode) {
  CurrentShownMode() = mode;  // the window's whose transfer chose it
  // At once: the window is busy with the transfer that chose it, and takes no command now.
  const plat::Hwnd main = CurrentWindowHandle();
  if (main != plat::kNoWindow) ShowMode(main);
}

void GuiHost::SetTitle(const std::string& title) {
  if (MainWindow* window = CurrentWindow()) {
    ShowWindowTitle(*window, title);
  } else {
    plat::set_text(CurrentWindowHandle(), title);
  }
}

void GuiHost::ShowRemoteCapabilities(const RemoteCapabilities& caps) {
  UpdateRemoteCapabilityButtons(CurrentWindowHandle(), caps);
}

namespace {

// Where a log line is shown: in the window whose event is being handled; a line logged outside
// any window's event went to the store CurrentLogStore chose, and is shown by the window of it.
std::vector<const LogControls*> ShownIn() {
  if (const MainWindow* window = CurrentWindow()) return {&window->log_controls};
  const MessageLog& store = CurrentLogStore();
  std::vector<const LogControls*> shown;
  for (MainWindow* window : GuiWindows().All())
    if (&window->log() == &store) shown.push_back(&window->log_controls);
  return shown;
}

}  // namespace

void GuiHost::ShowStatusLine(StatusLine which, std::string_view text, bool failed) {
  for (const LogControls* shown : ShownIn()) {
    const plat::Hwnd status =
        which == StatusLine::kUpper ? shown->upper_status : shown->lower_status;
    if (status == plat::kNoWindow) continue;
    plat::set_text(status, text);
    plat::set_text_color(status, failed ? kFailedLineColor : plat::kDefaultColor);
    // Seen at once, even in the middle of a blocking operation; a burst costs one repaint per
    // interval, the rest is drawn when events are next processed.
    plat::update_now_coalesced(status);
  }
}

void GuiHost::AppendLogWindowLine(std::string_view text, bool failed) {
  std::string whole(text);
  whole += "\n";  // the log window's text uses the local line end
  for (const LogControls* shown : ShownIn()) {
    if (shown->log_window_text == plat::kNoWindow) continue;
    if (failed)
      plat::edit_append_marked(shown->log_window_text, whole, kFailedLineColor);
    else
      plat::edit_append(shown->log_window_text, whole);
  }
}

void GuiHost::MarkLogWindowLastLine() {
  for (const LogControls* shown : ShownIn())
    if (shown->log_window_text != plat::kNoWindow)
      plat::edit_mark_last_line(shown->log_window_text, kFailedLineColor);
}

void GuiHost::WaitEvents(int ms) { plat::wait_events(ms); }

GuiHost& UseGuiHost() {
  static GuiHost host;
  g_program.host = &host;
  // The lines logged for a window go to its log.
  SetLogStoreChooser(&CurrentLogStore);
  return host;
}

void UpdateRemoteCapabilityButtons(plat::Hwnd main, const RemoteCapabilities& caps) {
  struct Button {
    int id;
    std::int16_t RemoteCapabilities::*flag;
  };
  static constexpr Button kButtons[] = {
      {ids::kRemoteMkDir, &RemoteCapabilities::can_mkd},
      {ids::kRemoteRmDir, &RemoteCapabilities::can_rmd},
      {ids::kRemoteRename, &RemoteCapabilities::can_rename},
      {ids::kRemoteDelete, &RemoteCapabilities::can_delete},
  };
  for (const Button& b : kButtons) plat::enable(plat::item(main, b.id), caps.*b.flag != 0);
}
