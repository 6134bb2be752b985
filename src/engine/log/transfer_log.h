// The transfer log file: one appended line per transfer started from the panes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class ConfigStore;

// How a transfer ended; a failed or cancelled one is recorded as such at the end of its line.
enum TransferOutcome { kTransferDone = 0, kTransferFailed = 1, kTransferCancelled = 2 };

constexpr int kTransferLogSend = 1;
constexpr int kTransferLogReceive = 2;
constexpr std::size_t kLogFileNameMax = 155;
constexpr std::size_t kLogLocalDirMax = 142;

// Where the log goes: a relative "logfile" beside the settings file, an absolute one as it is.
std::string TransferLogPath(const std::string& ini_path, const std::string& logfile);
// direction 1 = send, anything else = receive; server_type the TYPE the transfer went in ('A'
// is logged as ASCII, anything else as binary). `local_name` is an absolute path (a window's
// local folder and the name) or a name in the current directory. "dolog" and "logfile" come
// from `store`. Always 0; failures are silent.
int WriteTransferLogLine(const ConfigStore& store, int direction, char server_type,
                         const std::string& local_name, const std::string& host,
                         const std::string& remote_dir, const std::string& remote_name,
                         int outcome = kTransferDone);
// The same with send = true for a send.
void WriteTransferLogLine(const ConfigStore& store, bool send, char server_type,
                          const std::string& local_name, const std::string& host,
                          const std::string& remote_dir, const std::string& remote_name);
// A run of transfers (the files of one selection) on the calling thread: "dolog" and "logfile"
// are read and the file opened once for all of its lines, and closed when the run ends.
void BeginTransferLogRun();
void EndTransferLogRun();
struct TransferLogRun {
  TransferLogRun() { BeginTransferLogRun(); }
  ~TransferLogRun() { EndTransferLogRun(); }
  TransferLogRun(const TransferLogRun&) = delete;
  TransferLogRun& operator=(const TransferLogRun&) = delete;
};
// The in-memory copy of "dolog" kept by the program options dialog; the pane transfers write
// a line only while it is non-zero.
extern std::int16_t g_transfer_log_on;
// The line itself (without the line feed), for the given local time and directory.
std::string FormatTransferLogLine(const std::tm& when, char mode, const std::string& local_dir,
                                  int direction, const std::string& local_name,
                                  const std::string& host, const std::string& remote_dir,
                                  const std::string& remote_name, int outcome = kTransferDone);
