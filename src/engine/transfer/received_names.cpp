/*
 * Chooses the local name of a received file without creating it. The remote name is normalised for
 * the session's host type, then reduced to one plain name, and only then compared with what the
 * folder holds.
 */
#include "engine/transfer/received_names.h"

#include <filesystem>
#include <system_error>

#include "engine/ftp/ftp_session.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"

namespace {

// The link itself is examined, not followed, so a dangling symbolic link also counts as a taken
// name.
bool Exists(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const std::string path = folder.empty() ? name : folder + "/" + name;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

void NormaliseRemoteName(const FtpSession& session, std::string& remote_name) {
  if (HostTypeInForce(session) == host::kSpartacusKnet) NormaliseKnetBlanks(remote_name);
}

int recvuniq(const FtpSession& session, std::string& out, std::string& remote_name,
             const std::string& folder) {
  NormaliseRemoteName(session, remote_name);
  const ProgramSettings& settings = session.config().settings;
  const bool short_names = settings.shortnames == 1;
  const ReducedName reduced = ReduceRemoteName(remote_name, short_names);
  out = reduced.name;
  // A name that is not the server's own (two such names can reduce to the same one) never
  // replaces an existing file silently: it gets a counter as with RECU.
  if (!settings.recu && !reduced.altered) return 1;
  // Counters run from 000 to 098: with "a.txt" taken, "a000.txt" is tried next.
  for (int n = 0; Exists(folder, out) && n < kUniqueAttempts; ++n) {
    LogMessage("[recvuniq] %s - %s - %s", reduced.base.c_str(), reduced.ext.c_str(), out.c_str());
    out = CounterName(reduced, static_cast<unsigned>(n), short_names);
  }
  // The loop can end on its last candidate untested, hence this second look.
  if (Exists(folder, out)) {
    LogMessage("every local name for %s exists, not received", remote_name.c_str());
    out.clear();
    return 0;
  }
  return 1;
}

// Normalises a copy, so the caller's remote name keeps its blanks; an empty result is the only
// sign of refusal.
std::string recvuniq(const FtpSession& session, const std::string& remote_name,
                     const std::string& folder) {
  std::string remote = remote_name;
  std::string out;
  recvuniq(session, out, remote, folder);
  return out;
}
