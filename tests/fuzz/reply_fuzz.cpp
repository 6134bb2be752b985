// libFuzzer target: a server's control-connection bytes through the reply reader. The harness is
// the server: it sends the input over a packet socket pair in pieces of a size the input chooses
// (so every line and chunk boundary is tried) and then closes its end; the engine reads it with
// its own ReadWholeReply, ReadReplyLine, greeting test, FEAT reader and SYST/HELP probe, exactly
// as on a real connection, and each reply's text goes through the PASV, EPSV and MDTM readers.
// Besides the form of each reply, the replies must not depend on where the packets ended (unless
// a line is so long that it is cut). Built by scripts/fuzz (target "reply") under
// AddressSanitizer and UndefinedBehaviorSanitizer, and replayed over its seeds by the tests.
//
// Input: byte 0 the piece size (1 + byte % 82), byte 1 the mode (0 replies, 1 a greeting with
// host-type detection, 2 the logon's FEAT and probe), the rest the server's bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/ftp/server_features.h"
#include "engine/listing/host_types.h"
#include "engine/program.h"
#include "engine/transfer/data_address.h"
#include "engine/transfer/data_connection.h"

namespace {

constexpr std::size_t kHeader = 2;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool ValidCode(int code) { return code >= 100 && code <= 599; }

// A reply line as the engine keeps it: one line, cut, its end trimmed.
void CheckLine(const std::string& line) {
  Check(line.size() < static_cast<std::size_t>(kReplyLineCut + kReplyRecvChunk));
  Check(line.find('\n') == std::string::npos);
  Check(line.find('\0') == std::string::npos);
  if (!line.empty()) {
    const char last = line.back();
    Check(last != ' ' && last != '\t' && last != '\r');
  }
}

// The forms read out of a reply's text: a PASV address (four numbers 0-255 and a port that is
// not 0), an EPSV port (not 0), an MDTM time (years 1900 to 9999).
void CheckReplyForms(const std::string& text) {
  PasvAddress pasv;
  if (ParsePasvReply(text, pasv) == PasvParse::kOk) {
    Check(pasv.port != 0);
    unsigned a = 256, b = 256, c = 256, d = 256;
    char rest = 0;
    Check(std::sscanf(pasv.address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4);
    Check(a <= 255 && b <= 255 && c <= 255 && d <= 255);
  }
  std::uint16_t port = 0;
  if (ParseEpsvReply(text, port)) Check(port != 0);
  if (const auto t = ModifyTimeFromMdtmReply(text))
    Check(*t >= -2208988800LL && *t < 253402300800LL);  // 1900-01-01 to 10000-01-01
}

void CheckReply(const FtpReply& r, const ControlConnection& conn) {
  Check(r.code == 0 || ValidCode(r.code));
  Check(r.reply_class == (ValidCode(r.code) ? r.code / 100 : 0));
  Check(r.text == conn.reply_line);
  CheckLine(r.text);
  if (conn.aborted) Check(r.code == 421);
}

// Sends the server's bytes in pieces, then closes the sending side.
void Serve(int fd, std::string_view bytes, std::size_t piece) {
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < piece ? bytes.size() : piece;
    if (::send(fd, bytes.data(), n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    bytes.remove_prefix(n);
  }
  ::shutdown(fd, SHUT_WR);
}

// What one connection's replies came to: each reply's code and text, and the host type found.
struct Replies {
  std::vector<std::pair<int, std::string>> replies;
  HostType host_type = host::kAuto;
  bool operator==(const Replies&) const = default;
};

Replies ReadReplies(FtpSession& session, std::size_t input_size, bool greeting) {
  session.conn.detecting = greeting ? 1 : 0;
  Replies out;
  for (;;) {
    const FtpReply r = ReadWholeReply(session);
    CheckReply(r, session.conn);
    CheckReplyForms(r.text);
    out.replies.emplace_back(r.code, r.text);
    // Each reply takes at least one byte, and the end of the input gives one more: any more
    // replies than that would be a reader that never ends.
    Check(out.replies.size() <= input_size + 1);
    if (session.conn.aborted) break;
  }
  // Read again after the end: the connection is lost, at once.
  const FtpReply after = ReadWholeReply(session);
  Check(after.code == 421 && after.reply_class == 4);
  out.host_type = g_program.profile.host_type;
  Check(out.host_type >= host::kFirst && out.host_type <= host::kLast);
  return out;
}

// Whether every line (the bytes up to a LF or NUL) is shorter than the cut: only a cut line's
// length depends on where the packets end.
bool NoLineIsCut(std::string_view bytes) {
  std::size_t run = 0;
  for (char c : bytes) {
    run = c == '\n' || c == '\0' ? 0 : run + 1;
    if (run >= static_cast<std::size_t>(kReplyLineCut)) return false;
  }
  return true;
}

void CheckFlag(std::int16_t flag) { Check(flag == 0 || flag == 1); }

void ProbeLogon(FtpSession& session) {
  AskServerFeatures(session);
  const ServerFeatures& features = session.caps.features;
  Check(features.asked);
  if (!features.listed) Check(features.items.empty());
  for (const ServerFeature& f : features.items) {
    Check(!f.name.empty());
    for (char c : f.name) Check(!(c >= 'a' && c <= 'z') && c != ' ');
    CheckLine(f.params);
    Check(f.params.empty() || f.params.front() != ' ');
  }
  CheckLine(session.conn.reply_line);
  ProbeRemoteHost(session);
  const RemoteCapabilities& caps = session.caps;
  for (std::int16_t flag :
       {caps.can_mkd, caps.can_rmd, caps.can_rename, caps.can_delete, caps.use_cdup, caps.probed})
    CheckFlag(flag);
  CheckLine(session.conn.reply_line);
  const HostType type = g_program.profile.host_type;
  Check(type >= host::kFirst && type <= host::kLast);
}

// One connection: the harness serves `bytes` in pieces of `piece` bytes while `read` reads.
template <typename Read>
auto OverConnection(std::string_view bytes, std::size_t piece, Read read) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) __builtin_trap();
  g_program.profile.host_type = host::kAuto;
  g_program.profile.timeout = 5;
  std::thread server(Serve, fds[1], bytes, piece);
  auto result = [&] {
    FtpSession session;
    session.conn.ctrl_skt = fds[0];
    return read(session);
  }();
  ::shutdown(fds[0], SHUT_RDWR);  // a reader done before the end: the server stops sending
  server.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::size_t piece = 1 + data[0] % kReplyRecvChunk;
  const int mode = data[1] % 3;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  if (mode == 2) {
    OverConnection(bytes, piece, [](FtpSession& session) {
      ProbeLogon(session);
      return 0;
    });
    return 0;
  }
  const auto read = [&](FtpSession& session) {
    return ReadReplies(session, bytes.size(), mode == 1);
  };
  const Replies replies = OverConnection(bytes, piece, read);
  // The same bytes in whole chunks give the same replies, wherever the packets ended.
  if (piece != kReplyRecvChunk && NoLineIsCut(bytes))
    Check(OverConnection(bytes, kReplyRecvChunk, read) == replies);
  return 0;
}
