// The log's texts of the socket errors, in both languages, as the program has always worded them.
#include "platform/net/net_error_texts.h"

#include <cstdio>

namespace plat {

// Turns a socket error into the line of text the log shows for it, in Chinese or English. The
// lookup scans the table from the top and takes the first row whose error matches, so row order
// matters only if an error is listed twice. An error with no row, such as NetError::kAccessDenied,
// is still reported, by its number.
const NetErrorText kNetErrorTexts[] = {
    {NetError::kVersionNotSupported, "未支援此 Winsock 版本", "WinSock version not supported"},
    {NetError::kSystemNotReady, "WinSock 不存在", "WinSock not present"},
    {NetError::kInvalidArgument, "DLL 不支援此程式版本",
     "DLL does not support this program's version"},
    {NetError::kHostNotFound, "找不到主機或伺服器錯誤", "Host not found or server error"},
    {NetError::kTryAgain, "找不到主機或伺服器錯誤", "Host not found or server error"},
    {NetError::kNoRecovery, "不可挽回: 被拒絕或未執行", "Non-recoverable: refused or not running"},
    {NetError::kNoData, "合法名稱, 沒有此類型的資料記錄",
     "Valid name, no data record of this type"},
    {NetError::kNotInitialised, "WSA 未啟始化", "WSA not initialised"},
    {NetError::kNetworkDown, "網路子系統發生錯誤", "Network subsystem failed"},
    {NetError::kInProgress, "進行中的操作當掉", "Blocking operation in progress"},
    {NetError::kCancelled, "取消當掉的呼叫", "Blocking call cancelled"},
    {NetError::kAddressFamilyNotSupported, "不支援此地址表示法", "Address family not supported"},
    {NetError::kTooManyOpenFiles, "找不到檔案描述者", "No file descriptors available"},
    {NetError::kNoBufferSpace, "沒有可用的緩衝區空間", "No buffer space available"},
    {NetError::kProtocolNotSupported, "不支援所指定的通信協定", "Protocol not supported"},
    {NetError::kWrongProtocolType, "此 Socket 的通信協定類型錯誤",
     "Wrong protocol type for this socket"},
    {NetError::kSocketTypeNotSupported, "Socket 類型非使用於此種地址表示法上",
     "Socket type not supported in this address family"},
    {NetError::kNotASocket, "描述者不是 Socket", "Descriptor is not a socket"},
    {NetError::kWouldBlock, "socket marked as non-blocking and SO_LINGER set not 0",
     "socket marked as non-blocking and SO_LINGER set not 0"},
    {NetError::kAddressInUse, "地址已在使用中", "Address already in use"},
    {NetError::kConnectionAborted, "連線中斷", "Connection aborted"},
    {NetError::kConnectionReset, "連線重置", "Connection reset"},
    {NetError::kNotConnected, "未連線", "Not connected"},
    {NetError::kTimedOut, "連線時間超過", "Connection timed out"},
    {NetError::kConnectionRefused, "連線遭拒", "Connection refused"},
    {NetError::kHostDown, "主機當掉", "Host is down"},
    {NetError::kHostUnreachable, "找不到主機", "No route to host"},
    {NetError::kAddressNotAvailable, "找不到地址", "Address not available"},
};

// Counted here because the header declares the array without a bound, so sizeof works only where
// the initializer is visible; a new row is counted by itself.
const std::size_t kNetErrorTextCount = sizeof kNetErrorTexts / sizeof kNetErrorTexts[0];

namespace {
// Counts a terminating zero, so a text keeps at most 125 bytes.
constexpr std::size_t kErrorTextSize = 126;
}  // namespace

std::string net_error_log_text(NetError error, bool english) {
  std::string text;
  for (std::size_t i = 0; i < kNetErrorTextCount; ++i) {
    if (kNetErrorTexts[i].error == error) {
      text = english ? kNetErrorTexts[i].english : kNetErrorTexts[i].text;
      break;
    }
  }
  // Still empty when no row matched. The longest result, "error 4294967295", takes 17 bytes with
  // its zero, well inside the buffer.
  if (text.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "error %u", static_cast<unsigned>(error));
    text = buf;
  }
  // The limit is in bytes, not characters, and a Chinese character takes three in UTF-8. The
  // present texts all stay below it.
  if (text.size() > kErrorTextSize - 1) text.resize(kErrorTextSize - 1);
  return text;
}

}  // namespace plat
