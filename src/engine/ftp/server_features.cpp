/*
 * Sends FEAT and turns the indented lines of the reply into the feature list that Has and Params
 * search. AskServerFeatures clears the old list, then passes lines to AddFeatureLine only when the
 * reply opened with 211. The list is kept only if the closing line is 211 too and the connection
 * was not aborted; otherwise it ends up empty.
 */
#include "engine/ftp/server_features.h"

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/text/text_case.h"

namespace {

// The pointer leads into items, so it holds only until the list is next changed.
const ServerFeature* Find(const ServerFeatures& f, std::string_view name) {
  for (const ServerFeature& item : f.items)
    if (EqualsNoCase(item.name, name)) return &item;
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

bool ServerFeatures::Has(std::string_view name) const { return Find(*this, name) != nullptr; }

std::string ServerFeatures::Params(std::string_view name) const {
  const ServerFeature* item = Find(*this, name);
  return item ? item->params : std::string();
}

void AddFeatureLine(ServerFeatures& features, std::string_view line) {
  // Feature lines begin with a blank; "211-Features:" and "211 End" do not.
  if (line.empty() || !IsBlank(line.front())) return;
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return;
  // " REST STREAM" gives the name "REST" and the parameters "STREAM". For " UTF8" end reaches the
  // line's size, and substr then yields an empty view.
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  ServerFeature item;
  item.name = UpperAscii(line.substr(0, end));
  std::string_view rest = line.substr(end);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  item.params = rest;
  // When a name comes twice, the first line's parameters stay.
  if (!features.Has(item.name)) features.items.push_back(std::move(item));
}

namespace {

constexpr int kFeatureListCode = 211;
constexpr int kLostConnectionCode = 421;

bool FinalLine(int code, std::string_view line) {
  if (code == kLostConnectionCode) return true;
  // "211-Features:" goes on because of its dash; a one-line "500 Unknown" is final at once, so the
  // reading loop never runs.
  return code >= 100 && code <= 599 && !(line.size() > 3 && line[3] == '-');
}

}  // namespace

void AskServerFeatures(FtpSession& session) {
  RemoteCapabilities& caps = session.caps;
  ControlConnection& conn = session.conn;
  caps.features = ServerFeatures{};
  caps.epsv_refused = caps.eprt_refused = 0;
  ReplyDeadline deadline(session);  // the whole list within the time-out
  if (!SendCommandOnly(session, "FEAT").ok()) return;
  caps.features.asked = true;
  FtpReply line = ReadReplyLine(session);
  LogLine(line.text);
  const int first = line.code;
  while (!FinalLine(line.code, line.text) && !conn.aborted) {
    line = ReadReplyLine(session);
    LogLine(line.text);
    // The closing line passes through here as well; AddFeatureLine ignores it because it has no
    // leading blank.
    if (first == kFeatureListCode) AddFeatureLine(caps.features, line.text);
  }
  const int code = line.code;
  conn.reply_code = static_cast<std::int16_t>(code);
  if (code != kFeatureListCode || conn.aborted) {
    caps.features.items.clear();
    return;
  }
  caps.features.listed = true;
  // Sent only after the whole FEAT reply is read, so the two replies cannot mix. The answer is not
  // checked.
  if (caps.features.Has("UTF8")) SendCommandReply(session, "OPTS UTF8 ON");
}
