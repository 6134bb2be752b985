// The host-type numbers, the one place they are defined: the session profile stores one, the
// listing parser picks its rule set by it, and the logon and commands treat a few specially.
#pragma once

#include <cstdint>

// 6000 plus the row of the host-type table; stored as the profile key "TYPE".
using HostType = std::uint16_t;

namespace host {
constexpr HostType kAuto = 6000;  // "Automatic detect"
constexpr HostType kChameleon = 6001;
constexpr HostType kPcTcp = 6002;
constexpr HostType kIbmPcTcpIp = 6003;
constexpr HostType kIbmVm = 6004;
constexpr HostType kKa9qNos = 6005;
constexpr HostType kNcsaCutcp = 6006;
constexpr HostType kSiNtFtpd = 6007;
constexpr HostType kSuperTcp = 6008;
constexpr HostType kUnisysExos = 6009;
constexpr HostType kUnix = 6010;
constexpr HostType kVmsMultiNet = 6011;
constexpr HostType kVmsUcx = 6012;
constexpr HostType kWinQvtNet = 6013;
constexpr HostType kMacNcsa = 6014;
constexpr HostType kMacPeter = 6015;
constexpr HostType kMicrosoftNt = 6016;
constexpr HostType kIbmAs400 = 6017;
constexpr HostType kIbmMvs = 6018;
constexpr HostType kRsx11m = 6019;
constexpr HostType kSunSolaris = 6020;
constexpr HostType kOs9 = 6021;
constexpr HostType kQuorlan = 6022;
constexpr HostType kBullGcos = 6023;
constexpr HostType kIbmMvsKnet = 6024;
constexpr HostType kAmiga = 6025;
constexpr HostType kCdcCyber = 6026;
constexpr HostType kIbmR1000 = 6027;
constexpr HostType kBullCp6 = 6028;
constexpr HostType kSpartacusKnet = 6029;
constexpr HostType kTandem = 6030;
constexpr HostType kStratusVos = 6031;
constexpr HostType kHp3000 = 6032;
constexpr HostType kServU = 6033;
constexpr HostType kWftpd = 6034;
constexpr HostType kNetWare4 = 6035;
constexpr HostType kPcnfsPro = 6036;
constexpr HostType kTgvMultiNet = 6037;

constexpr HostType kFirst = kAuto;
constexpr int kCount = 38;
constexpr HostType kLast = kFirst + kCount - 1;
}  // namespace host
