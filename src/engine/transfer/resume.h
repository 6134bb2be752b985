// Resumed transfers (REST STREAM, RFC 3659): a receive goes on from what an earlier one left
// (NAME.part, or a smaller NAME), a send from the size of the remote file. A server that
// refuses REST gets the whole file (a send then tries APPE). ASCII transfers never resume.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/transfer/transfer_engine.h"

class FtpSession;

// What a receive into `local_path` could go on from: NAME.part (any size above 0, when it is the
// user's private file), else NAME itself when it is a plain file smaller than the remote size
// (0: unknown, then only NAME.part counts).
struct ResumePoint {
  std::uint64_t offset = 0;
  bool from_part = false;
};
std::optional<ResumePoint> FindReceiveResumePoint(const std::string& local_path,
                                                  std::uint64_t remote_size);
// The byte a receive starts from under `choice` (0: the start); kAsk asks the host.
std::uint64_t ChooseReceiveResume(FtpSession& session, const std::string& local_path,
                                  std::uint64_t remote_size, ResumeChoice choice);
// The byte a send of `local_path` to `remote_name` starts from: the remote file's SIZE when it
// is smaller than the local file (and above 0), under `choice`; 0 otherwise.
std::uint64_t ChooseSendResume(FtpSession& session, std::string_view remote_name,
                               const std::string& local_path, ResumeChoice choice);

// "REST n": true when the server takes it (350). A refusal is logged and remembered for this
// connection, so REST is not sent again.
bool SendRestart(FtpSession& session, std::uint64_t offset);

// A receive ("RETR name") that appends from byte `offset` of NAME.part or NAME; a server that
// refuses REST sends the whole file. The result is RecvFile's.
Result ResumeReceive(FtpSession& session, std::string_view command, const std::string& local_path,
                     char mode, std::uint64_t offset, TransferOptions options = {});
// A send ("STOR name") from byte `offset` of the local file: REST + STOR, or APPE when the server
// refuses REST. The result is SendFile's.
Result ResumeSend(FtpSession& session, std::string_view command, const std::string& local_path,
                  char mode, std::uint64_t offset, TransferOptions options = {});

// What the server said about the size of a file being received.
struct ReceiveSizes {
  std::optional<std::uint64_t> size_reply;  // SIZE, asked just before the receive
  std::uint64_t listed = 0;                 // the listing's size (0: none)
  std::uint64_t announced = 0;              // the 150 reply's "(N bytes)" (0: none)
};
// What a receive from byte `offset` (0: not resumed; else REST was taken) may bring, as bytes of
// the whole file: fewer than `whole` is a failure; more than `hard_limit` too (the receive stops
// there); more than `soft_limit` is logged, the data kept. The rule is beside the code.
struct ReceiveLimits {
  std::uint64_t whole = 0;  // 0: unknown
  std::uint64_t hard_limit = UINT64_MAX;
  const char* hard_source = "";  // "SIZE", "the listing", "the 150 reply"
  std::uint64_t soft_limit = UINT64_MAX;
  const char* soft_source = "";
};
ReceiveLimits ReceiveSizeLimits(const ReceiveSizes& sizes, std::uint64_t offset);

// After a whole file arrived: the NAME.part an earlier receive left is of no more use.
void DropStalePart(const std::string& local_path);
// After a successful "RETR name": the local file gets the server's modification time (MDTM, or
// MLST) when the "KEEPTIME" setting is on and the server gives one.
void SetReceivedFileTime(FtpSession& session, std::string_view command,
                         const std::string& local_path);
// The remote name of a "RETR name" / "STOR name" command; empty for any other.
std::string_view TransferCommandName(std::string_view command, std::string_view verb);
