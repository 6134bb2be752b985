/*
 * Receives a file under a temporary name and moves it into place by rename. Open resolves the
 * target, checks it and creates the part file; DataArrived does the rename on its first call while
 * the same stream stays open for writing; Finish closes the stream and settles a transfer that had
 * no data. replaced_ and finished_ keep the rename and the clean-up from running twice.
 */
#include "transfer/receive_target.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kTempNameStem = 40;
constexpr int kTempAttempts = 100;
unsigned g_temp_counter = 0;
}  // namespace

ReceiveTarget::~ReceiveTarget() {
  // An object dropped without Finish counts as failed; finished_ starts true, so one never opened
  // does nothing.
  if (!finished_) Finish(false);
}

bool ReceiveTarget::Open(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    // Replace what the link points at, not the link.
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  fs::file_status st = fs::status(target, ec);
  bool exists = fs::exists(st);
  if (exists) {
    if (fs::is_directory(st)) return false;
    // Opening for update neither creates nor truncates: it only proves we may write.
    std::FILE* probe = std::fopen(target.c_str(), "r+b");
    if (probe == nullptr) return false;
    std::fclose(probe);
  }
  // The part file must share the target's folder, since a rename cannot cross file systems.
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string stem = target.filename().string().substr(0, kTempNameStem);
  for (int attempt = 0; attempt < kTempAttempts && file_ == nullptr; ++attempt) {
    std::string name = ".korvel-" + stem + "-" + std::to_string(plat::tick_ms()) + "-" +
                       std::to_string(++g_temp_counter) + ".part";
    fs::path candidate = dir / name;
    // Mode "x" refuses an existing file, so EEXIST alone leads to another try with a new counter
    // value.
    file_ = std::fopen(candidate.c_str(), "wbx");
    if (file_ != nullptr) {
      temp_ = candidate.string();
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (exists) fs::permissions(temp_, st.permissions(), fs::perm_options::replace, ec);
  final_ = target.string();
  replaced_ = false;
  finished_ = false;
  return true;
}

bool ReceiveTarget::Replace() {
  std::error_code ec;
  fs::rename(temp_, final_, ec);
  if (ec) return false;
  replaced_ = true;
  return true;
}

bool ReceiveTarget::DataArrived() {
  if (replaced_) return true;
  return Replace();
}

void ReceiveTarget::Finish(bool success) {
  if (finished_) return;
  finished_ = true;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (replaced_) return;
  if (success && Replace()) return;
  std::error_code ec;
  fs::remove(temp_, ec);
}
