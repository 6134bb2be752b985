// Command round trips on the control connection: logs on to a server and times N NOOP commands
// through SendCommand (send, 82-byte receives, reply parsing, logging).
// Usage: control_channel_bench PORT [COUNT]   (server on 127.0.0.1, anonymous logon)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [COUNT]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  g_program.profile.user = "anonymous";
  g_program.profile.password = "bench@example.org";
  FtpSession& session = g_program.session();
  Socket s = Logon(session, g_program.profile);
  if (s == kNoSocket) {
    std::fprintf(stderr, "logon failed\n");
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 0; i < count; ++i) ok += SendCommand(session, "NOOP") == 2;
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SendCommand(session, "QUIT");
  CloseSocket(s);
  std::printf("korvel: %d NOOP in %.3f s (%.0f round trips/s, %d answered 2xx)\n", count, secs,
              count / secs, ok);
  return ok == count ? 0 : 1;
}
