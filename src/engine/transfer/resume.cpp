/*
 * Works out where an interrupted transfer can go on from and hands that offset to the ordinary
 * transfer functions. ChooseReceiveResume and ChooseSendResume compare local and remote sizes and
 * return a byte offset, 0 meaning a start from the beginning. ResumeReceive and ResumeSend take
 * such an offset and only put it into the options for RecvFile or SendFile. SendRestart offers the
 * offset to the server and keeps a refusal in the session's caps, so later calls answer without
 * asking. DropStalePart and SetReceivedFileTime are for after a receive and touch plain files
 * only.
 */
#include "engine/transfer/resume.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "platform/net/local_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartSuffix = ".part";

// The size of a plain file (not followed when it is a link); nothing for anything else.
std::optional<std::uint64_t> PlainFileSize(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // A missing file ends here too. The type test must come before file_size, which follows links
  // and would give the target's size.
  if (ec || st.type() != fs::file_type::regular) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// A NAME.part is this program's own and offered with Yes as the default; a file of the same
// name may hold other content, so resuming it is never the default.
bool Ask(FtpSession& session, const std::string& question, bool yes_by_default) {
  MessageBoxRequest box{question, "KORVEL", BoxButtons::kYesNo, BoxIcon::kQuestion};
  // The second button is No, so a question without a Yes default needs a deliberate Yes.
  box.second_is_default = !yes_by_default;
  return session.host().ShowMessageBox(box) == BoxAnswer::kYes;
}

}  // namespace

// The result points into `command` and lives no longer than its text. "RETR a b" with "RETR" gives
// "a b"; "RETR " is 5 characters, not more than 4 + 1, and gives nothing. The length test also
// keeps the index of the blank in range.
std::string_view TransferCommandName(std::string_view command, std::string_view verb) {
  if (command.size() <= verb.size() + 1 || command.substr(0, verb.size()) != verb ||
      command[verb.size()] != ' ')
    return {};
  return command.substr(verb.size() + 1);
}

std::optional<ResumePoint> FindReceiveResumePoint(const std::string& local_path,
                                                  std::uint64_t remote_size) {
  // With a remote size of 400, a part of 400 or 500 bytes is passed over and NAME itself is looked
  // at next.
  if (const auto part = PlainFileSize(local_path + kPartSuffix);
      part && *part > 0 && (remote_size == 0 || *part < remote_size))
    return ResumePoint{*part, true};
  // Without a remote size, a complete NAME can't be told from a partial one.
  if (remote_size == 0) return std::nullopt;
  if (const auto whole = PlainFileSize(local_path); whole && *whole > 0 && *whole < remote_size)
    return ResumePoint{*whole, false};
  return std::nullopt;
}

std::uint64_t ChooseReceiveResume(FtpSession& session, const std::string& local_path,
                                  std::uint64_t remote_size, ResumeChoice choice) {
  if (choice == ResumeChoice::kNever) return 0;
  const auto point = FindReceiveResumePoint(local_path, remote_size);
  if (!point) return 0;
  // Nobody is asked under this choice: a partial NAME counts as no resume point.
  if (choice == ResumeChoice::kPartOnly) return point->from_part ? point->offset : 0;
  char question[1024];
  if (point->from_part) {
    std::snprintf(question, sizeof question,
                  "%s%s holds %" PRIu64 " bytes of an earlier receive.\nResume from there?",
                  local_path.c_str(), kPartSuffix, point->offset);
  } else {
    std::snprintf(question, sizeof question,
                  "%s exists with %" PRIu64 " of %" PRIu64
                  " bytes.\nResume the receive from there?",
                  local_path.c_str(), point->offset, remote_size);
  }
  return Ask(session, question, point->from_part) ? point->offset : 0;
}

std::uint64_t ChooseSendResume(FtpSession& session, std::string_view remote_name,
                               const std::string& local_path, ResumeChoice choice) {
  if (choice == ResumeChoice::kNever || remote_name.empty()) return 0;
  const auto local = PlainFileSize(local_path);
  if (!local || *local == 0) return 0;
  const auto remote = RemoteFileSize(session, remote_name);
  // Local 1000 and remote 400 can resume at 400; remote 1000 or more leaves nothing to append.
  if (!remote || *remote == 0 || *remote >= *local) return 0;
  if (choice == ResumeChoice::kPartOnly) return 0;  // only a receive's NAME.part goes on unasked
  char question[1024];
  std::snprintf(question, sizeof question,
                "The server's %.*s has %" PRIu64 " of %" PRIu64
                " bytes.\nResume the send from there?",
                static_cast<int>(remote_name.size()), remote_name.data(), *remote, *local);
  return Ask(session, question, false) ? *remote : 0;
}

bool SendRestart(FtpSession& session, std::uint64_t offset) {
  if (session.caps.rest_refused) return false;
  const FtpReply reply = SendCommandReply(session, "REST %" PRIu64, offset);
  // A 3xx reply means the server now waits for the transfer command, so that has to be the next
  // one sent.
  if (reply.reply_class == 3) return true;
  // Class 0 is not remembered as a refusal, so a later transfer tries REST again.
  if (reply.reply_class != 0) session.caps.rest_refused = 1;
  LogLine("REST refused: the whole file is transferred");
  return false;
}

int ResumeReceive(FtpSession& session, std::string_view command, const std::string& local_path,
                  char mode, std::uint64_t offset, TransferOptions options) {
  options.restart_at = offset;
  return RecvFile(session, command, local_path, mode, options);
}

int ResumeSend(FtpSession& session, std::string_view command, const std::string& local_path,
               char mode, std::uint64_t offset, TransferOptions options) {
  options.restart_at = offset;
  return SendFile(session, command, local_path, mode, options);
}

void DropStalePart(const std::string& local_path) {
  const std::string part = local_path + kPartSuffix;
  if (!PlainFileSize(part)) return;
  std::error_code ec;
  // A failed removal is ignored; the line is logged only when a file really went.
  if (fs::remove(part, ec)) LogMessage("%s is no longer needed: removed", part.c_str());
}

void SetReceivedFileTime(FtpSession& session, std::string_view command,
                         const std::string& local_path) {
  if (!g_program.settings.keeptime) return;
  const std::string_view name = TransferCommandName(command, "RETR");
  // A FIFO, a device or a link keeps its own times.
  if (name.empty() || !PlainFileSize(local_path)) return;
  // The server is asked last, once the setting, the command and the local file have all passed.
  const auto time = RemoteModifyTime(session, name);
  if (!time) return;
  if (!plat::set_modify_time(local_path, *time))
    LogMessage("could not set the time of %s", local_path.c_str());
}
