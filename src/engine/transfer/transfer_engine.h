// The transfer engine: one file or one listing between the local disk and the server over a
// data connection of its own, with the TYPE bookkeeping, progress and cancel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "engine/transfer/receive_target.h"
#include "platform/net/socket.h"

class ConfigStore;
class FtpSession;

// Block sizes for "RBP" (receive) and "SBP" (send). The old 80-4096 range was a limit of a
// 16-bit platform; the defaults are the sizes measured fastest on loopback (see bench/README.md).
constexpr std::uint32_t kMinBlockSize = 80;
constexpr std::uint32_t kMaxBlockSize = 1048576;
constexpr std::uint32_t kDefaultRecvBlockSize = 1048576;
constexpr std::uint32_t kDefaultSendBlockSize = 65536;
// A send whose data still moves starts the blocking-call timer afresh at most this often.
constexpr std::uint32_t kTimerRestartMs = 15;
constexpr std::size_t kStatusTextMax = 510;

enum TransferDirection : std::int16_t { kDirReceiving = 0, kDirSending = 1 };

// The transfer state of one session (FtpSession::transfer).
struct TransferState {
  char server_type = 'A';  // the type last sent with TYPE on this control connection
  std::int16_t direction = kDirReceiving;
  std::int64_t expected_size = 0;  // 0 = unknown
  std::string status;  // the preliminary reply of the receive under way: its progress text
  // ABOR went to the server during this transfer: its own reply follows the completion reply.
  bool abor_sent = false;
  // This server did not take a transfer command sent while its passive connection was still
  // being made (425), so the command waits for the connection, on this control connection.
  bool pasv_in_sequence = false;
  // The folders a run of receives has looked through for a killed run's hidden files.
  HiddenPartScans hidden_part_scans;
  // One buffer for the session's transfers; sized once for the largest block in use.
  std::vector<char> buffer;
  std::vector<char> convert_buffer;  // LF -> CR LF expansion of one send block
};

// A stored MODE: 65 ASCII, 76 L8, anything else binary.
char TransferModeFromCode(int code);
// A new control connection starts in TYPE A and tries the overlapped passive order again;
// Logon calls this.
void ResetServerType(FtpSession& session);

// The block sizes in use: "RBP" / "SBP" of `_config_` read as unsigned 32-bit, brought into
// 80..1048576, the measured default when the key is absent.
std::uint32_t ClampBlockSize(std::uint64_t value);
// One block-size key of `_config_` in the given INI file; `def` when the key is absent.
std::uint32_t ReadBlockSizeKey(const ConfigStore& store, const char* key, std::uint32_t def);
std::uint32_t ReceiveBlockSize(const FtpSession& session);
std::uint32_t SendBlockSize(const FtpSession& session);

// A run of transfers (the files of one selection or drop) reads the block sizes once, at its
// start; outside a run they are read at each transfer, so a changed setting applies to the next.
class BlockSizeRun {
 public:
  explicit BlockSizeRun(FtpSession& session);
  ~BlockSizeRun();
  BlockSizeRun(const BlockSizeRun&) = delete;
  BlockSizeRun& operator=(const BlockSizeRun&) = delete;

 private:
  FtpSession& session_;
  bool outer_;
};

// "ABOR" to the server with the Telnet interrupt and synch (urgent data) before it, logged; its
// reply is read after the transfer's.
void SendAbortUrgently(FtpSession& session);

// Whether a transfer may go on from where an earlier one stopped (never in ASCII): not at all,
// after asking through the host (NAME.part or a smaller NAME when receiving, a smaller remote
// file when sending), or for a NAME.part without asking (a command-line run).
enum class ResumeChoice { kNever, kAsk, kPartOnly };

// What the caller says about one transfer, for that transfer alone. The defaults are a user's
// transfer as the settings have it.
struct TransferOptions {
  // 'A', 'I' or 'L'; 0: the mode the connection was configured with. A seam call takes it from
  // here (RecvFile and SendFile take theirs as a parameter).
  char mode = 0;
  bool cues = true;             // the error cue (when "BELL" is on)
  bool progress_dialog = true;  // the progress dialog (when "HASH" is on), else the counters
  bool auto_mode = true;        // automatic mode may choose the type (when "AMODE" is on)
  // false for the program's own scratch files, which keep no NAME.part after a failure.
  bool keep_partial = true;
  // The size the listing gave for the file (0 = none): fewer bytes received is a failure.
  std::uint64_t listing_size = 0;
  ResumeChoice resume = ResumeChoice::kNever;
  // Go on from this byte (REST n; a receive appends, a send reads from there); 0: from the
  // start. ResumeReceive and ResumeSend set it.
  std::uint64_t restart_at = 0;
  // A receive into a folder tree: the destination the local path lies under. The folders from
  // there down are opened without following a symbolic link.
  std::string tree_root;
  // A file to send that cannot be opened is shown in a message box too (a command-line run,
  // where nobody reads the log).
  bool box_local_open_failure = false;
};

// The one report of a local file that cannot be opened (kRead: to send, kWrite: to receive into):
// the log line; for a file to send also the error cue and, when the options ask for it, a box.
enum class LocalOpen { kRead, kWrite };
void ReportLocalOpenFailure(FtpSession& session, const TransferOptions& options, LocalOpen how,
                            const std::string& path, int error);

// One file each way. Ok only when the whole file arrived and the server's completion reply says
// so; otherwise why not, each kind apart: the server's refusal or failure, this side's file
// (errno and path), the data or control connection, TLS, a cancel, the time-out. A receive that
// failed on this side is a local I/O or network result even after the server's class-2 reply;
// a send cut short is a failure whatever the server answered.
Result RecvFile(FtpSession& session, std::string_view command, const std::string& local_path,
                char mode, const TransferOptions& options = {});
Result SendFile(FtpSession& session, std::string_view command, const std::string& local_path,
                char mode, const TransferOptions& options = {});

// "RETR X.Y" -> "RETR 'X.Y'": verb, the blanks after it, the rest in single quotes; at most 99
// characters.
void QuoteArgument(std::string& command);
constexpr std::size_t kQuotedCommandMax = 99;
