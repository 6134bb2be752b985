#include "cmdline/command_line_host.h"

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"

namespace {
constexpr std::uint16_t kFtpPort = 21;
constexpr int kCommandLineRetries = 3;
}  // namespace

void CommandLineHost::LoggedOn() {
  g_command_line_retries = 0;  // logged on: a command-line run has nothing left to retry
  front_.LoggedOn();
}

void CommandLineHost::ForceRunSettings() {
  g_settings.verbose = 0;
  g_settings.stou = 0;
  g_settings.recu = 0;
  g_settings.hash = 1;
  g_transfer.command_line = 1;
  g_profile.port = kFtpPort;
  g_profile.retries = kCommandLineRetries;
  g_command_line_retries = kCommandLineRetries;
  g_profile.use_firewall = 0;
  g_profile.user.clear();
  g_profile.password.clear();
  g_profile.account.clear();
  g_profile.init_cmd.clear();
  ClearFirewallLogonTexts(g_program.session());
}

CommandLineHostScope::CommandLineHostScope() : previous_(g_program.host), host_(ProgramHost()) {
  g_program.host = &host_;
}

CommandLineHostScope::~CommandLineHostScope() { g_program.host = previous_; }
