// Addresses of both families: their text forms, name lookup, and real sockets on 127.0.0.1 and
// ::1 through the platform's cancellable calls.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "support/ipv6_loopback.h"

namespace {

using plat::AddressFamily;
using plat::SockAddress;

TEST(SocketAddress, TextFormsParseAndPrintBack) {
  struct Row {
    const char* text;
    std::uint16_t default_port;
    AddressFamily family;  // kNone = not an address
    // The expected host is the normalized text without brackets or port, so "2001:DB8:0:0::7" is
    // expected as "2001:db8::7", in lower case with the run of zeros shortened.
    const char* host;
    std::uint16_t port;
  } rows[] = {
      {"127.0.0.1", 21, AddressFamily::kIPv4, "127.0.0.1", 21},
      {"10.1.2.3:2121", 21, AddressFamily::kIPv4, "10.1.2.3", 2121},
      {"::1", 21, AddressFamily::kIPv6, "::1", 21},
      {"[::1]", 21, AddressFamily::kIPv6, "::1", 21},
      {"[::1]:2121", 21, AddressFamily::kIPv6, "::1", 2121},
      {"2001:DB8:0:0::7", 0, AddressFamily::kIPv6, "2001:db8::7", 0},
      {"[2001:db8::7]:65535", 0, AddressFamily::kIPv6, "2001:db8::7", 65535},
      {"::ffff:1.2.3.4", 0, AddressFamily::kIPv6, "::ffff:1.2.3.4", 0},
      {"fe80::1%3", 0, AddressFamily::kIPv6, "fe80::1%3", 0},
      // Not literal addresses: names, short IPv4 forms (left to the resolver), bad ports.
      {"localhost", 21, AddressFamily::kNone, "", 0},
      {"127.1", 21, AddressFamily::kNone, "", 0},
      {"1.2.3.4.5", 21, AddressFamily::kNone, "", 0},
      {"[::1]:0", 21, AddressFamily::kNone, "", 0},
      {"[::1]:65536", 21, AddressFamily::kNone, "", 0},
      {"[::1]2121", 21, AddressFamily::kNone, "", 0},
      {"[::1", 21, AddressFamily::kNone, "", 0},
      {"1.2.3.4:x", 21, AddressFamily::kNone, "", 0},
      {"::1:2121x", 21, AddressFamily::kNone, "", 0},
      {"fe80::1%", 0, AddressFamily::kNone, "", 0},
      {"", 21, AddressFamily::kNone, "", 0},
  };
  for (const auto& r : rows) {
    std::optional<SockAddress> a = plat::parse_address(r.text, r.default_port);
    if (r.family == AddressFamily::kNone) {
      EXPECT_FALSE(a.has_value()) << r.text;
      continue;
    }
    // The checks below dereference the optional, so a failed parse has to end the test here.
    ASSERT_TRUE(a.has_value()) << r.text;
    EXPECT_EQ(a->family, r.family) << r.text;
    EXPECT_EQ(a->host_text(), r.host) << r.text;
    EXPECT_EQ(a->port, r.port) << r.text;
    // The printed form reads back as the same address.
    if (a->port != 0) {
      // No default port is passed this time, so the printed text alone has to carry the port. Rows
      // with port 0 are left out, as the table itself expects "[::1]:0" to be refused.
      std::optional<SockAddress> again = plat::parse_address(a->text());
      ASSERT_TRUE(again.has_value()) << a->text();
      EXPECT_EQ(*again, *a) << a->text();
    }
  }
  // The brackets keep the colon before the port apart from the colons of the address; an IPv4
  // address needs none.
  EXPECT_EQ(plat::parse_address("[::1]:2121")->text(), "[::1]:2121");
  EXPECT_EQ(plat::parse_address("127.0.0.1:21")->text(), "127.0.0.1:21");
  // A host literal takes no port.
  EXPECT_FALSE(plat::parse_host_address("127.0.0.1:21").has_value());
  EXPECT_TRUE(plat::parse_host_address("[::1]").has_value());
}

TEST(SocketAddress, TheThirtyTwoBitFormMeetsTheOthers) {
  // The 32-bit form is in network byte order both going in through FromIPv4 and coming out of
  // ipv4(), hence the htonl on the host-order constant.
  const std::uint32_t loop = htonl(INADDR_LOOPBACK);
  const SockAddress a = SockAddress::FromIPv4(loop, 21);
  EXPECT_EQ(a, SockAddress::Loopback(AddressFamily::kIPv4, 21));
  EXPECT_EQ(a.ipv4(), loop);
  // The IPv6 loopback has no 32-bit form, and zero is what stands for that.
  EXPECT_EQ(SockAddress::Loopback(AddressFamily::kIPv6).ipv4(), 0u);
  // SameHost leaves the port out, so 21 and 2121 on one address match, whereas == above compares
  // addresses with equal ports. The two loopbacks are different hosts even with the same port.
  EXPECT_TRUE(a.SameHost(SockAddress::Loopback(AddressFamily::kIPv4, 2121)));
  EXPECT_FALSE(a.SameHost(SockAddress::Loopback(AddressFamily::kIPv6, 21)));
  EXPECT_EQ(SockAddress::Any(AddressFamily::kIPv6).host_text(), "::");
  EXPECT_EQ(SockAddress{}.text(), "");
}

TEST(SocketAddress, LookupGivesEveryAddressInTheResolversOrder) {
  // What the system resolver itself says for the name, asked for no family in particular.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing the socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  ASSERT_EQ(::getaddrinfo("localhost", nullptr, &hints, &res), 0);
  std::vector<std::string> want;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char host[NI_MAXHOST];
    ASSERT_EQ(
        ::getnameinfo(p->ai_addr, p->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST), 0);
    // A repeated address keeps only its first place: a list of A, B, A becomes A, B. The
    // comparison below then demands both this order and the absence of duplicates from the lookup
    // under test.
    if (std::find(want.begin(), want.end(), host) == want.end()) want.push_back(host);
  }
  ::freeaddrinfo(res);

  std::vector<SockAddress> got;
  ASSERT_TRUE(plat::resolve_host_addresses("localhost", got))
      << static_cast<int>(plat::sock_last_error());
  std::vector<std::string> got_text;
  for (const SockAddress& a : got) got_text.push_back(a.host_text());
  EXPECT_EQ(got_text, want);

  // Literals give themselves without a lookup; a name nobody has fails with the resolver's error.
  ASSERT_TRUE(plat::resolve_host_addresses("::1", got));
  // The vector still held the addresses of "localhost", so a size of one also shows that a lookup
  // replaces the old contents instead of adding to them.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], SockAddress::Loopback(AddressFamily::kIPv6));
  ASSERT_TRUE(plat::resolve_host_addresses("[::1]", got));
  EXPECT_EQ(got[0], SockAddress::Loopback(AddressFamily::kIPv6));
  EXPECT_FALSE(plat::resolve_host_addresses("no-such-host.invalid", got));
  const plat::NetError err = plat::sock_last_error();
  // Which error comes back depends on the machine's resolver and network: without a reachable name
  // server the answer may be "try again" rather than "not found".
  EXPECT_TRUE(err == plat::NetError::kHostNotFound || err == plat::NetError::kTryAgain ||
              err == plat::NetError::kNoData)
      << static_cast<int>(err);
}

// Listens on `loopback` port 0, connects to it and checks both ends' addresses and a byte each
// way.
void ConnectOverLoopback(AddressFamily socket_family, const SockAddress& loopback) {
  // A failed ASSERT here leaves only this helper, not the test that called it, so a later call in
  // the same test still runs.
  plat::Socket listener = plat::sock_create(socket_family, true, 6);
  ASSERT_NE(listener, plat::kNoSocket) << static_cast<int>(plat::sock_last_error());
  ASSERT_TRUE(plat::sock_bind(listener, loopback)) << static_cast<int>(plat::sock_last_error());
  ASSERT_TRUE(plat::sock_listen(listener, 1));
  SockAddress listening;
  // The bind asked for port 0, so the port the system chose has to be read back before a client
  // can connect.
  ASSERT_TRUE(plat::sock_local_address(listener, listening));
  EXPECT_TRUE(listening.SameHost(loopback)) << listening.text();
  ASSERT_NE(listening.port, 0);

  plat::Socket client = plat::sock_create(socket_family, true, 6);
  ASSERT_NE(client, plat::kNoSocket);
  // One thread plays both ends, so the connect is only started here and finished after the accept.
  // The listener's backlog lets the kernel complete the connection in between.
  ASSERT_TRUE(plat::sock_connect_start(client, listening))
      << static_cast<int>(plat::sock_last_error());
  SockAddress peer;
  plat::Socket served = plat::sock_accept(listener, peer);
  ASSERT_NE(served, plat::kNoSocket) << static_cast<int>(plat::sock_last_error());
  ASSERT_TRUE(plat::sock_connect_finish(client)) << static_cast<int>(plat::sock_last_error());

  SockAddress client_local, client_peer, served_local;
  ASSERT_TRUE(plat::sock_local_address(client, client_local));
  ASSERT_TRUE(plat::sock_peer_address(client, client_peer));
  ASSERT_TRUE(plat::sock_local_address(served, served_local));
  EXPECT_EQ(client_peer, listening);
  // The address accept reported for the client must be the one the client sees as its own,
  // including its system-chosen port.
  EXPECT_EQ(peer, client_local);
  EXPECT_EQ(served_local, listening);
  EXPECT_EQ(peer.family, loopback.family);

  char byte = 'x';
  EXPECT_EQ(plat::sock_send(client, &byte, 1), 1);
  // Clearing the byte means the 'x' checked below can only have come from the receive.
  byte = 0;
  EXPECT_EQ(plat::sock_recv(served, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  plat::sock_close(served);
  plat::sock_close(client);
  plat::sock_close(listener);
}

TEST(SocketAddress, RealConnectionsOverIPv4Loopback) {
  ConnectOverLoopback(AddressFamily::kIPv4, SockAddress::Loopback(AddressFamily::kIPv4));
}

TEST(SocketAddress, RealConnectionsOverIPv6Loopback) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  ConnectOverLoopback(AddressFamily::kIPv6, SockAddress::Loopback(AddressFamily::kIPv6));
  // An IPv6 socket reaches IPv4 through the mapped form; the ends read back as plain IPv4.
  ConnectOverLoopback(AddressFamily::kIPv6, SockAddress::Loopback(AddressFamily::kIPv4));
}

TEST(SocketAddress, FailuresSayWhy) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  // An IPv6 address on an IPv4 socket cannot be used.
  plat::Socket s4 = plat::sock_create(AddressFamily::kIPv4, true, 6);
  ASSERT_NE(s4, plat::kNoSocket);
  EXPECT_FALSE(plat::sock_connect(s4, SockAddress::Loopback(AddressFamily::kIPv6, 21)));
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kAddressFamilyNotSupported);
  plat::sock_close(s4);
  // No socket can be made without a family, and the failure is reported with the same error as the
  // mismatch above.
  EXPECT_EQ(plat::sock_create(AddressFamily::kNone, true, 6), plat::kNoSocket);
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kAddressFamilyNotSupported);

  // Nothing listens on a port just closed: refused, on ::1 as on 127.0.0.1.
  for (AddressFamily family : {AddressFamily::kIPv4, AddressFamily::kIPv6}) {
    // This socket is bound to port 0 but never listens; it serves only to learn a port number that
    // is free for the family, and it is closed before the connect.
    plat::Socket probe = plat::sock_create(family, true, 6);
    ASSERT_TRUE(plat::sock_bind(probe, SockAddress::Loopback(family)));
    SockAddress free_port;
    ASSERT_TRUE(plat::sock_local_address(probe, free_port));
    plat::sock_close(probe);
    plat::Socket s = plat::sock_create(family, true, 6);
    EXPECT_FALSE(plat::sock_connect(s, free_port)) << free_port.text();
    EXPECT_EQ(plat::sock_last_error(), plat::NetError::kConnectionRefused) << free_port.text();
    plat::sock_close(s);
  }
}

}  // namespace
