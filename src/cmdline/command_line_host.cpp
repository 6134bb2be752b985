#include "cmdline/command_line_host.h"

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/interrupts.h"

namespace {
constexpr std::uint16_t kFtpPort = 21;
constexpr int kCommandLineRetries = 3;

// An interrupted run stops as a Cancel stops it: the waits below end and the partial file is
// kept. Done at every turn, since each new operation of the run clears `aborted`.
void CancelIfInterrupted() {
  if (plat::interrupted() != 0) CancelCurrentOperation(g_program.session());
}
}  // namespace

void CommandLineHost::PumpEvents() {
  CancelIfInterrupted();
  front_.PumpEvents();
}
void CommandLineHost::PumpEventsIfDue() {
  CancelIfInterrupted();
  front_.PumpEventsIfDue();
}
void CommandLineHost::WaitEvents(int ms) {
  CancelIfInterrupted();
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
  g_program.session().transfer.command_line = 1;
  g_program.profile.port = kFtpPort;
  g_program.profile.retries = kCommandLineRetries;
  g_command_line_retries = kCommandLineRetries;
  g_program.profile.use_firewall = 0;
  g_program.profile.user.clear();
  g_program.profile.password.clear();
  g_program.profile.account.clear();
  g_program.profile.init_cmd.clear();
  ClearFirewallLogonTexts(g_program.session());
}

CommandLineHostScope::CommandLineHostScope() : previous_(g_program.host), host_(ProgramHost()) {
  g_program.host = &host_;
}

CommandLineHostScope::~CommandLineHostScope() { g_program.host = previous_; }
