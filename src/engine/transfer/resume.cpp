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
#include "engine/transfer/receive_target.h"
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
  if (const PartBeside part = FindPartBeside(local_path);
      part.usable && part.size > 0 && (remote_size == 0 || part.size < remote_size))
    return ResumePoint{part.size, true};
  if (remote_size == 0) return std::nullopt;
  if (const auto whole = PlainFileSize(local_path); whole && *whole > 0 && *whole < remote_size)
    return ResumePoint{*whole, false};
  return std::nullopt;
}

std::uint64_t ChooseReceiveResume(FtpSession& session, const std::string& local_path,
                                  std::uint64_t remote_size, ResumeChoice choice) {
  if (choice == ResumeChoice::kNever) return 0;
  if (const PartBeside part = FindPartBeside(local_path); part.exists && !part.usable)
    LogMessage(
        "%s%s is not a private file of this user (another owner, other links, or others may "
        "write it): not resumed from",
        local_path.c_str(), kPartSuffix);
  const auto point = FindReceiveResumePoint(local_path, remote_size);
  if (!point) return 0;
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

Result ResumeReceive(FtpSession& session, std::string_view command, const std::string& local_path,
                     char mode, std::uint64_t offset, TransferOptions options) {
  options.restart_at = offset;
  return RecvFile(session, command, local_path, mode, options);
}

Result ResumeSend(FtpSession& session, std::string_view command, const std::string& local_path,
                  char mode, std::uint64_t offset, TransferOptions options) {
  options.restart_at = offset;
  return SendFile(session, command, local_path, mode, options);
}

void DropStalePart(const std::string& local_path) {
  const std::string part = local_path + kPartSuffix;
  // One that was not the user's to resume from is not the user's to remove either.
  if (!FindPartBeside(local_path).usable) return;
  std::error_code ec;
  if (fs::remove(part, ec)) LogMessage("%s is no longer needed: removed", part.c_str());
}

void SetReceivedFileTime(FtpSession& session, std::string_view command,
                         const std::string& local_path) {
  if (!session.config().settings.keeptime) return;
  const std::string_view name = TransferCommandName(command, "RETR");
  // A FIFO, a device or a link keeps its own times.
  if (name.empty() || !PlainFileSize(local_path)) return;
  const auto time = RemoteModifyTime(session, name);
  if (!time) return;
  if (!plat::set_modify_time(local_path, *time))
    LogMessage("could not set the time of %s", local_path.c_str());
}

// The rule, with O the byte REST started from (0: not resumed), B the bytes that came, F the
// file's size from SIZE (asked just before), else from the listing, and N the 150 reply's
// "(N bytes)". Servers count N in two ways after REST: from the start of the file (vsftpd,
// wu-ftpd: N = F) or from O (ProFTPD: N = F - O). N is taken as counted from O when O > 0 and
// either N + O = F, or N < O (a file smaller than what was kept would not be resumed); otherwise
// as counted from the start. So a server that took REST but sent the whole file shows itself by
// B = F (or B = N), which makes O + B exceed the size; one that counts from O and offers no
// SIZE, with no listing, is read the strict way: its resumes fail and keep the partial file,
// never give a wrong one.
//  - Resumed: O + B above any of F (SIZE), the listing's or N's whole size is a failure.
//  - Not resumed: more than SIZE is a failure; more than the listing (which may be stale) or the
//    150 reply (the file may be growing) is logged and the data kept.
//  - Fewer than the whole size (N's, else SIZE's, else the listing's) is a failure.
ReceiveLimits ReceiveSizeLimits(const ReceiveSizes& sizes, std::uint64_t offset) {
  ReceiveLimits limits;
  const bool file_known = sizes.size_reply.has_value() || sizes.listed != 0;
  const std::uint64_t file = sizes.size_reply.value_or(sizes.listed);
  std::uint64_t announced_whole = sizes.announced;
  if (offset != 0 && sizes.announced != 0) {
    const bool from_offset = file_known
                                 ? sizes.announced + offset == file && sizes.announced != file
                                 : sizes.announced < offset;
    if (from_offset) announced_whole = sizes.announced + offset;
  }
  limits.whole = sizes.announced != 0 ? announced_whole : file;
  auto hard = [&](std::uint64_t bytes, const char* source) {
    if (bytes < limits.hard_limit) {
      limits.hard_limit = bytes;
      limits.hard_source = source;
    }
  };
  auto soft = [&](std::uint64_t bytes, const char* source) {
    if (bytes < limits.soft_limit) {
      limits.soft_limit = bytes;
      limits.soft_source = source;
    }
  };
  if (sizes.size_reply) hard(*sizes.size_reply, "SIZE");
  if (offset != 0) {
    if (sizes.listed != 0) hard(sizes.listed, "the listing");
    if (sizes.announced != 0) hard(announced_whole, "the 150 reply");
  } else {
    if (sizes.listed != 0) soft(sizes.listed, "the listing");
    if (sizes.announced != 0) soft(sizes.announced, "the 150 reply");
  }
  return limits;
}
