// Opening and closing TCP connections, socket error texts, and the blocking-call timer.
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/text/text_case.h"
#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "platform/net/socket.h"
#include "platform/qt/window.h"
#include "engine/text/socket_error_texts.h"
#include "engine/text/strings.h"
#include "engine/session/session_profile.h"

ConnectAddress g_last_connect_address;

namespace {

constexpr std::size_t kErrorTextSize = 126;
constexpr std::uint16_t kAfInet = 2;
constexpr int kTcpProtocol = 6;
constexpr int kSecondsPerTick = kBlockingTimerPeriodMs / 1000;

std::string g_error_text;        // the program-wide error text buffer
bool g_timer_cancelled = false;  // the blocking-call timer, not the user, ended the last wait

// "1.2.3.4" style: a digit first, a ".", and a digit right after the first ".".
bool LooksDotted(std::string_view host) {
  if (host.empty() || !std::isdigit(static_cast<unsigned char>(host[0]))) return false;
  std::size_t dot = host.find('.');
  return dot != std::string_view::npos && dot + 1 < host.size() &&
         std::isdigit(static_cast<unsigned char>(host[dot + 1]));
}

}  // namespace

std::string WinsockErrorText(int code) {
  g_error_text.clear();
  for (std::size_t i = 0; i < kSocketErrorTextCount; ++i) {
    if (kSocketErrorTexts[i].code == code) {
      const SocketErrorText& e = kSocketErrorTexts[i];
      g_error_text = res::CurrentLanguage() == res::Language::kEnglish ? e.english : e.text;
      break;
    }
  }
  if (g_error_text.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "error %u", static_cast<unsigned>(code));
    g_error_text = buf;
  }
  if (g_error_text.size() > kErrorTextSize - 1) g_error_text.resize(kErrorTextSize - 1);
  return g_error_text;
}

void LogWinsockError(const char* context, int code) {
  std::string text = WinsockErrorText(code);
  if (context && *context)
    LogMessage("%s: %s", context, text.c_str());
  else
    LogLine(text);
}

Socket ConnectTcp(std::string_view host, std::uint16_t port, std::string_view protocol) {
  const std::string host_text(host);
  const std::string proto_text(protocol);
  LogLine("- -");
  g_last_connect_address = ConnectAddress{};
  g_last_connect_address.family = kAfInet;
  g_last_connect_address.port = port;

  // A host that never answers (or a name server that never does) would otherwise hold the
  // wait for the system's own limit, minutes; the time-out of the profile applies here too.
  StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
  std::uint32_t addr = plat::kInaddrNone;
  if (LooksDotted(host)) {
    addr = plat::inet_addr(host);
  } else if (!plat::resolve_host(host, addr)) {
    addr = plat::inet_addr(host);  // a name lookup that fails may still be an address
  }
  StopBlockingCallTimer();
  if (addr == plat::kInaddrNone) {
    LogMessage("can't get \"%s\" host entry", host_text.c_str());
    return kNoSocket;
  }
  g_last_connect_address.addr = addr;

  int proto = plat::protocol_number(protocol);
  if (proto < 0) {
    if (!EqualsNoCase(protocol, "TCP")) {
      LogMessage("can't get \"%s\" protocol entry", proto_text.c_str());
      return kNoSocket;
    }
    proto = kTcpProtocol;
  }

  Socket s = plat::sock_create(proto_text != "udp", proto);
  if (s == kNoSocket) {
    LogMessage("can't create socket - %s", WinsockErrorText(plat::sock_last_error()).c_str());
    return kNoSocket;
  }
  const std::string dotted = plat::inet_ntoa(addr);
  LogMessage("connecting to %s ...", dotted.c_str());
  g_timer_cancelled = false;
  StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
  bool ok = plat::sock_connect(s, addr, port);
  int err = plat::sock_last_error();
  StopBlockingCallTimer();
  // A host that never answers is a time-out, not a cancel: the retries go on after it.
  if (!ok && g_timer_cancelled) err = plat::kWsaETimedOut;
  if (!ok) {
    LogMessage("can't connect to %s - %s", host_text.c_str(), WinsockErrorText(err).c_str());
    CloseSocket(s);
    return kNoSocket;
  }
  LogMessage("Connected to %s port %u", dotted.c_str(), static_cast<unsigned>(port));
  return s;
}

Socket CloseSocket(Socket s) {
  if (s == kNoSocket) return kNoSocket;
  if (!plat::sock_close(s)) {
    LogWinsockError("closesocket", plat::sock_last_error());
    LogMessage("[%u] Failed to close socket.", static_cast<unsigned>(s));
    return s;
  }
  LogMessage("[%u] Socket closed.", static_cast<unsigned>(s));
  return kNoSocket;
}

Socket CancelAndCloseSocket(Socket s) {
  if (s != kNoSocket && plat::is_blocking()) {
    LogMessage("[%u] Cancelled blocking call", static_cast<unsigned>(s));
    plat::cancel_blocking_call();
    g_conn.aborted = 1;
  }
  return CloseSocket(s);
}

// The count is the time-out in 5-second ticks. A time-out of 1 to 4 seconds would give 0 ticks;
// such a profile still gets one tick (5 s), so a short time-out never means "wait forever".
void StartBlockingCallTimer(plat::Hwnd window, int timer_id) {
  // A negative value (above 32767 in the file) is the default, not half a day.
  unsigned seconds = g_profile.timeout < 0 ? static_cast<unsigned>(kDefaultTimeoutSeconds)
                                           : static_cast<unsigned>(g_profile.timeout);
  unsigned ticks = seconds / kSecondsPerTick;
  if (ticks == 0) ticks = 1;
  g_conn.timer_ticks = static_cast<std::uint16_t>(ticks);
  if (window != plat::kNoWindow) plat::set_timer(window, timer_id, kBlockingTimerPeriodMs);
}

void StopBlockingCallTimer() {
  if (g_timer_window != plat::kNoWindow) plat::kill_timer(g_timer_window, kBlockingTimerId);
}

void OnBlockingCallTimer() {
  if (g_conn.timer_ticks > 0) --g_conn.timer_ticks;
  if (g_conn.timer_ticks != 0) return;
  StopBlockingCallTimer();
  if (plat::is_blocking()) {
    LogLine("Timer cancelled blocking call");
    g_timer_cancelled = true;
    g_conn.aborted = 1;
    plat::cancel_blocking_call();
  }
}
