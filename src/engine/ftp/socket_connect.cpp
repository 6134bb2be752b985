// Opening and closing TCP connections, socket error texts, and the blocking-call timer.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/text/text_case.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/host_field.h"
#include "engine/log/message_log.h"
#include "platform/net/socket.h"
#include "platform/qt/window.h"
#include "engine/text/socket_error_texts.h"
#include "engine/text/strings.h"
#include "engine/session/session_profile.h"

ConnectAddress g_last_connect_address;

namespace {

constexpr std::size_t kErrorTextSize = 126;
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

Socket ConnectTcp(std::string_view host_field, std::uint16_t port, std::string_view protocol) {
  // "[::1]:2121" names its own port; the brackets are not part of the address.
  const HostField field = ParseHostField(host_field);
  if (field.port != 0) port = field.port;
  const std::string& host_text = field.host;
  const std::string proto_text(protocol);
  LogLine("- -");
  g_last_connect_address = ConnectAddress{};
  g_last_connect_address.port = port;

  // A host that never answers (or a name server that never does) would otherwise hold the
  // wait for the system's own limit, minutes; the time-out of the profile applies here too.
  StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
  std::vector<plat::SockAddress> addrs;
  if (!plat::resolve_host_addresses(host_text, addrs)) {
    addrs.clear();
    // A name lookup that fails may still be an address in one of the short IPv4 forms.
    if (LooksDotted(host_text)) {
      const std::uint32_t addr = plat::inet_addr(host_text);
      if (addr != plat::kInaddrNone) addrs.push_back(plat::SockAddress::FromIPv4(addr));
    }
  }
  StopBlockingCallTimer();
  if (addrs.empty()) {
    LogMessage("can't get \"%s\" host entry", host_text.c_str());
    return kNoSocket;
  }

  int proto = plat::protocol_number(protocol);
  if (proto < 0) {
    if (!EqualsNoCase(protocol, "TCP")) {
      LogMessage("can't get \"%s\" protocol entry", proto_text.c_str());
      return kNoSocket;
    }
    proto = kTcpProtocol;
  }

  return ConnectToAddresses(host_text, addrs, port, proto, proto_text != "udp");
}

Socket ConnectToAddresses(std::string_view host, const std::vector<plat::SockAddress>& addrs,
                          std::uint16_t port, int protocol, bool stream) {
  const std::string host_text(host);
  // Every address in the resolver's order until one connects; each has the time-out.
  for (std::size_t i = 0; i < addrs.size(); ++i) {
    plat::SockAddress addr = addrs[i];
    addr.port = port;
    g_last_connect_address = addr;
    const bool last = i + 1 == addrs.size();
    Socket s = plat::sock_create(addr.family, stream, protocol);
    if (s == kNoSocket) {
      LogMessage("can't create socket - %s", WinsockErrorText(plat::sock_last_error()).c_str());
      if (last) return kNoSocket;
      continue;
    }
    const std::string address_text = addr.host_text();
    LogMessage("connecting to %s ...", address_text.c_str());
    g_timer_cancelled = false;
    StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
    bool ok = plat::sock_connect(s, addr);
    int err = plat::sock_last_error();
    StopBlockingCallTimer();
    // A host that never answers is a time-out, not a cancel: the retries go on after it.
    const bool user_cancelled = !ok && err == plat::kWsaEIntr && !g_timer_cancelled;
    if (!ok && g_timer_cancelled) err = plat::kWsaETimedOut;
    if (ok) {
      LogMessage("Connected to %s port %u", address_text.c_str(), static_cast<unsigned>(port));
      return s;
    }
    if (addrs.size() == 1)
      LogMessage("can't connect to %s - %s", host_text.c_str(), WinsockErrorText(err).c_str());
    else
      LogMessage("can't connect to %s (%s) - %s", host_text.c_str(), address_text.c_str(),
                 WinsockErrorText(err).c_str());
    CloseSocket(s);
    if (user_cancelled) return kNoSocket;
    // The time-out ended this attempt only; the next address starts afresh.
    if (!last) g_conn.aborted = 0;
  }
  return kNoSocket;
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
