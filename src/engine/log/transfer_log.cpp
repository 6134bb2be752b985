#include "engine/log/transfer_log.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "engine/settings/config_store.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/files.h"

std::int16_t g_transfer_log_on = 1;

std::string FormatTransferLogLine(const std::tm& when, char mode, const std::string& local_dir,
                                  int direction, const std::string& local_name,
                                  const std::string& host, const std::string& remote_dir,
                                  const std::string& remote_name, int outcome) {
  std::string dir = local_dir.substr(0, kLogLocalDirMax);
  // The 64 covers the date, time, mode, arrow, separators and terminating zero, about 27
  // characters with a three-digit year.
  std::size_t size =
      dir.size() + local_name.size() + host.size() + remote_dir.size() + remote_name.size() + 64;
  std::string line(size, '\0');
  int n =
      std::snprintf(line.data(), size, "%02d.%02d.%02d %02d:%02d %c %s/%s %s %s %s %s",
                    when.tm_year, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, mode,
                    dir.c_str(), local_name.c_str(), direction == kTransferLogSend ? "-->" : "<--",
                    host.c_str(), remote_dir.c_str(), remote_name.c_str());
  // snprintf returns the length without the terminator, so this drops the spare zeros before a
  // suffix is added.
  line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (outcome == kTransferFailed) line += " FAILED";
  if (outcome == kTransferCancelled) line += " CANCELLED";
  return line;
}

std::string TransferLogPath(const std::string& ini_path, const std::string& logfile) {
  // A relative name sits beside the settings file, so downloads leave no log in every folder
  // the local pane visits; an absolute one is used as it is.
  if (logfile.empty() || logfile[0] == '/') return logfile;
  const std::size_t slash = ini_path.rfind('/');
  if (slash == std::string::npos) return logfile;
  return ini_path.substr(0, slash + 1) + logfile;
}

namespace {

// The folder and the name a local file is logged with: an absolute path is split at its last
// "/"; a relative name is in the current directory.
std::pair<std::string, std::string> LoggedFolderAndName(const std::string& local_name) {
  if (local_name.empty() || local_name[0] != '/') return {plat::current_dir(), local_name};
  const std::size_t slash = local_name.rfind('/');
  return {slash == 0 ? std::string("/") : local_name.substr(0, slash),
          local_name.substr(slash + 1)};
}

// Inside a run of transfers the settings are read and the file opened once, for every line. A
// run belongs to the thread it runs on (each connection's batch is its own).
struct LogRun {
  int depth = 0;
  bool settings_read = false;
  int dolog = 0;
  std::string path;
  std::FILE* file = nullptr;
};
thread_local LogRun g_log_run;

}  // namespace

void BeginTransferLogRun() { ++g_log_run.depth; }

void EndTransferLogRun() {
  // Testing for zero first keeps an unmatched end from taking the depth below zero. Inner ends of
  // nested runs only count down.
  if (g_log_run.depth == 0 || --g_log_run.depth > 0) return;
  if (g_log_run.file != nullptr) std::fclose(g_log_run.file);
  // Clearing settings_read as well makes the next run read "dolog" and "logfile" again.
  g_log_run = LogRun{};
}

int WriteTransferLogLine(const ConfigStore& store, int direction, char server_type,
                         const std::string& local_name, const std::string& host,
                         const std::string& remote_dir, const std::string& remote_name,
                         int outcome) {
  std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  const auto [local_dir, logged_name] = LoggedFolderAndName(local_name);
  LogRun& run = g_log_run;
  if (run.depth == 0 || !run.settings_read) {
    run.dolog = store.ReadConfigInt("dolog", 1);
    run.path = TransferLogPath(store.path(),
                               store.ReadConfigText("logfile", "KORVEL.LOG", kLogFileNameMax + 1));
    run.settings_read = run.depth > 0;
  }
  if (run.dolog != 1) return 0;
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> own;
  std::FILE* f = run.file;
  if (f == nullptr) {
    f = std::fopen(run.path.c_str(), "a");
    if (!f) return 0;
    if (run.depth > 0) {
      run.file = f;
    } else {
      own.reset(f);
    }
  }
  char mode = server_type == 'A' ? 'A' : 'B';
  std::string line = FormatTransferLogLine(when, mode, local_dir, direction, logged_name, host,
                                           remote_dir, remote_name, outcome);
  line += '\n';
  std::fputs(line.c_str(), f);
  std::fflush(f);  // each line is on disk when its transfer is done, open file or not
  return 0;
}

void WriteTransferLogLine(const ConfigStore& store, bool send, char server_type,
                          const std::string& local_name, const std::string& host,
                          const std::string& remote_dir, const std::string& remote_name) {
  WriteTransferLogLine(store, send ? kTransferLogSend : kTransferLogReceive, server_type,
                       local_name, host, remote_dir, remote_name);
}
