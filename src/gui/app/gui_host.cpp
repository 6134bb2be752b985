#include "gui/app/gui_host.h"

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
#include "platform/qt/dialog.h"

LogControls g_log_controls;
plat::Hwnd g_timer_window = plat::kNoWindow;

namespace {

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
  return RunCertificateDialog(g_main_window, question);
}

BoxAnswer GuiHost::ShowMessageBox(const MessageBoxRequest& request) {
  const unsigned flags = BoxFlags(request) | (request.second_is_default ? plat::kMbDefButton2 : 0u);
  return AnswerOf(plat::message_box(g_main_window, request.text, request.caption, flags));
}

void GuiHost::OpenProgress(int direction, const std::string& status, bool dialog) {
  ::OpenProgress(direction, dialog, status);
  ::ShowProgress(0, 0, 0, 0);
}

void GuiHost::UpdateProgress(const ProgressFigures& f) {
  ::ShowProgress(f.total, f.start_tick, f.now_tick, f.expected);
}

void GuiHost::CloseProgress() { ::CloseProgress(); }

void GuiHost::BeginProgressRun() { ::BeginProgressRun(); }
void GuiHost::EndProgressRun() { ::EndProgressRun(); }

void GuiHost::PlayCue(SoundCue cue) { ::PlayCue(cue); }

bool GuiHost::ShowRemoteFolder() {
  if (g_main_window == plat::kNoWindow || plat::is_headless()) return false;
  // The command line's run is on the program's session, here on this thread.
  ShowSessionListing(g_main_window, g_program.session(), 1);
  plat::post_command(g_main_window, ids::kShowMode);
  return true;
}

void GuiHost::StayOpen() {
  if (g_main_window != plat::kNoWindow) plat::show_window(g_main_window, plat::ShowCmd::Normal);
}

void GuiHost::ShowTransferMode() { plat::send_command(g_main_window, ids::kShowMode); }

void GuiHost::SetTitle(const std::string& title) { plat::set_text(g_main_window, title); }

void GuiHost::ShowRemoteCapabilities(const RemoteCapabilities& caps) {
  UpdateRemoteCapabilityButtons(caps);
}

void GuiHost::ShowStatusLine(StatusLine which, std::string_view text, bool failed) {
  plat::Hwnd status =
      which == StatusLine::kUpper ? g_log_controls.upper_status : g_log_controls.lower_status;
  if (status == plat::kNoWindow) return;
  plat::set_text(status, text);
  plat::set_text_color(status, failed ? kFailedLineColor : plat::kDefaultColor);
  // Seen at once, even in the middle of a blocking operation; a burst costs one repaint per
  // interval, the rest is drawn when events are next processed.
  plat::update_now_coalesced(status);
}

void GuiHost::AppendLogWindowLine(std::string_view text, bool failed) {
  if (g_log_controls.log_window_text == plat::kNoWindow) return;
  std::string whole(text);
  whole += "\n";  // the log window's text uses the local line end
  if (failed)
    plat::edit_append_marked(g_log_controls.log_window_text, whole, kFailedLineColor);
  else
    plat::edit_append(g_log_controls.log_window_text, whole);
}

void GuiHost::MarkLogWindowLastLine() {
  if (g_log_controls.log_window_text != plat::kNoWindow)
    plat::edit_mark_last_line(g_log_controls.log_window_text, kFailedLineColor);
}

void GuiHost::StartBlockingCallTimer(int period_ms) {
  if (g_timer_window != plat::kNoWindow)
    plat::set_timer(g_timer_window, kBlockingTimerId, period_ms);
}

void GuiHost::StopBlockingCallTimer() {
  if (g_timer_window != plat::kNoWindow) plat::kill_timer(g_timer_window, kBlockingTimerId);
}

void GuiHost::PumpEvents() { plat::pump_events(); }
void GuiHost::PumpEventsIfDue() { plat::pump_events_if_due(); }
void GuiHost::WaitEvents(int ms) { plat::wait_events(ms); }

GuiHost& UseGuiHost() {
  static GuiHost host;
  g_program.host = &host;
  return host;
}

void UpdateRemoteCapabilityButtons(const RemoteCapabilities& caps) {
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
  for (const Button& b : kButtons) plat::enable(plat::item(g_main_window, b.id), caps.*b.flag != 0);
}
