#include "engine/transfer/file_batch.h"

#include <cstdio>
#include <optional>

#include "engine/connection/remote_file_system.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/log/transfer_log.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/stop.h"

namespace {

constexpr int kHelpLocalName = 630;
constexpr int kHelpRemoteName = 640;

// "/" is the only separator of a local path here; a backslash is part of a name.
std::string BaseName(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Formatted(const char* format, const std::string& argument) {
  const int n = std::snprintf(nullptr, 0, format, argument.c_str());
  if (n <= 0) return format;
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, argument.c_str());
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The destination name the user typed, starting from `proposal`; nothing when cancelled.
std::optional<std::string> AskName(res::Str prompt, const std::string& about,
                                   const std::string& proposal, int help_topic) {
  return ProgramHost().AskText({Formatted(res::Text(prompt), about), proposal, help_topic});
}

// Only the user's Cancel is "cancelled"; a time-out or a refusal is a failure.
int Outcome(const Result& result) {
  if (result.ok()) return kTransferDone;
  return result.kind() == ResultKind::kCancelled ? kTransferCancelled : kTransferFailed;
}

class BatchRun {
 public:
  BatchRun(RemoteFileSystem& fs, const FileBatch& batch) : fs_(fs), batch_(batch) {
    remote_dir_ = fs_.Status().current_dir;
  }

  // One file; nullopt when the user cancelled its question (skipped).
  std::optional<Result> Receive(const FileBatchFile& file, unsigned number, unsigned count,
                                std::string& path) {
    // The name the server knows (KNET blanks), as its local name was made from.
    const std::string remote = fs_.NameOnServer(file.name);
    std::string local = file.local_path;
    if (local.empty()) {
      local = fs_.LocalNameFor(remote, batch_.local_folder);
      if (batch_.prompt) {
        std::optional<std::string> typed =
            AskName(res::Str::kPromptLocalNameFor, file.name, local, kHelpLocalName);
        if (!typed) {
          LogLine("cancelled");
          return std::nullopt;
        }
        local = *typed;
      }
    }
    path = PathInFolder(batch_.local_folder, local);  // a typed name may name another folder
    if (local.empty()) {                              // no free local name: nothing is overwritten
      const Result refused = Result::NotStarted("no free local name for " + remote);
      Report(refused, path, remote);
      return refused;
    }
    LogMessage("receiving %s as %s (%u of %u)", remote.c_str(),
               file.local_path.empty() ? local.c_str() : path.c_str(), number, count);
    TransferOptions options;
    options.mode = batch_.mode;
    options.cues = false;  // the batch gives a failed file its one cue
    options.listing_size = file.listed;
    options.resume = ResumeChoice::kAsk;  // NAME.part or a smaller NAME: the user is asked
    const Result result = fs_.Receive(remote, path, options);
    Report(result, path, remote);
    return result;
  }

  std::optional<Result> Send(const FileBatchFile& file, unsigned number, unsigned count) {
    std::string remote = BaseName(file.name);
    if (batch_.prompt) {
      std::optional<std::string> typed =
          AskName(res::Str::kPromptRemoteNameFor, file.name, remote, kHelpRemoteName);
      if (!typed) {
        LogLine("cancelled");
        return std::nullopt;
      }
      remote = *typed;
    }
    LogMessage("sending %s as %s (%u of %u)", file.name.c_str(), remote.c_str(), number, count);
    // A name of the pane (or typed) is in the local folder; a dropped file's path stays.
    const std::string path = PathInFolder(batch_.local_folder, file.name);
    TransferOptions options;
    options.mode = batch_.mode;
    options.cues = false;
    options.resume = ResumeChoice::kAsk;  // a smaller copy on the server: the user is asked
    const Result result = fs_.Send(path, remote, options);
    Report(result, path, remote);
    return result;
  }

 private:
  // The transfer log's line, and for a file that did not go, a line in the error colour (with
  // the local file's error in the system's words when that was why) and the error cue.
  void Report(const Result& result, const std::string& local, const std::string& remote) {
    const int outcome = Outcome(result);
    if (batch_.log_store != nullptr)
      WriteTransferLogLine(*batch_.log_store, batch_.send ? kTransferLogSend : kTransferLogReceive,
                           fs_.Status().transfer_type, local, batch_.host, remote_dir_, remote,
                           outcome);
    if (outcome == kTransferDone) return;
    const std::string why =
        result.kind() == ResultKind::kLocalIo ? ": " + result.Message() : std::string();
    LogFailedMessage("%s %s %s%s", batch_.send ? "sending" : "receiving", remote.c_str(),
                     outcome == kTransferCancelled ? "cancelled" : "failed", why.c_str());
    if (batch_.bell) ProgramHost().PlayCue(kCueError);
  }

  RemoteFileSystem& fs_;
  const FileBatch& batch_;
  std::string remote_dir_;  // the transfer log's
};

// The run's progress dialog, the transfer log file and the block sizes, each taken once.
class RunScope {
 public:
  explicit RunScope(RemoteFileSystem& fs) : fs_(fs), progress_(ProgramHost()) {
    fs_.BeginTransferRun();
  }
  ~RunScope() { fs_.EndTransferRun(); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RemoteFileSystem& fs_;
  ProgressRunScope progress_;
  TransferLogRun log_;
};

}  // namespace

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if ((!name.empty() && name[0] == '/') || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

FileBatchOutcome RunFileBatch(RemoteFileSystem& fs, const FileBatch& batch) {
  FileBatchOutcome out;
  const RunScope scope(fs);
  BatchRun run(fs, batch);
  const unsigned count = batch.numbered ? static_cast<unsigned>(batch.files.size()) : 0;
  unsigned number = 0;
  for (const FileBatchFile& file : batch.files) {
    const unsigned shown = batch.numbered ? ++number : 0;
    std::string path;
    const std::optional<Result> moved =
        batch.send ? run.Send(file, shown, count) : run.Receive(file, shown, count, path);
    if (moved && !moved->ok()) {
      out.result = *moved;
      return out;
    }
    if (!moved && plat::stop_requested()) {  // the stop cut its question short: not skipped
      out.result = Result::Cancelled();
      return out;
    }
    ++out.handled;
    out.paths.push_back(moved ? path : std::string());
    if (plat::stop_requested()) {  // between two files
      out.result = Result::Cancelled();
      out.all = out.handled == batch.files.size();
      return out;
    }
  }
  out.all = true;
  return out;
}
