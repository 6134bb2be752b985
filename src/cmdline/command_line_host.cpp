#include "cmdline/command_line_host.h"

#include "cmdline/command_line.h"
#include "engine/connection/remote_file_system.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/interrupts.h"

namespace {
constexpr std::uint16_t kFtpPort = 21;
constexpr int kCommandLineRetries = 3;
}  // namespace

// Done at every turn, since each new operation of the run begins afresh.
void CommandLineHost::InterruptIfSignalled() {
  if (plat::interrupted() != 0) fs_.Interrupt();
}

void CommandLineHost::WaitEvents(int ms) {
  InterruptIfSignalled();
  front_.WaitEvents(ms);
}

void CommandLineHost::LoggedOn() {
  g_command_line_retries = 0;  // logged on: a command-line run has nothing left to retry
  front_.LoggedOn();
}

TrustAnswer CommandLineHost::AskTrustCertificate(const CertificateQuestion& q) {
  g_command_line_retries = 0;  // the same certificate would come again
  std::string text = q.trusted_sha256.empty()
                         ? "The certificate of " + q.host + " could not be verified (" +
                               q.certificate.reason + ")."
                         : "The certificate of " + q.host +
                               " has CHANGED since it was trusted. Trusted before:\n" +
                               q.trusted_sha256;
  text += "\nSHA-256: " + q.certificate.sha256 + "\nSubject: " + q.certificate.subject +
          "\nIssuer: " + q.certificate.issuer +
          "\nA command-line transfer accepts only verified or trusted certificates.";
  front_.ShowMessageBox({text, "KORVEL", BoxButtons::kOk, BoxIcon::kStop});
  return TrustAnswer::kCancel;
}

void CommandLineHost::ForceRunSettings() {
  g_program.settings.verbose = 0;
  g_program.log.verbose = false;
  g_program.settings.stou = 0;
  g_program.settings.recu = 0;
  g_program.settings.hash = 1;
  g_program.profile.port = kFtpPort;
  g_program.profile.retries = kCommandLineRetries;
  g_command_line_retries = kCommandLineRetries;
  g_program.profile.use_firewall = 0;
  g_program.profile.user.clear();
  g_program.profile.password.clear();
  g_program.profile.account.clear();
  g_program.profile.init_cmd.clear();
}
