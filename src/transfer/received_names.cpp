/*
 * Turns a remote file name into a local one and, when the recu setting is on, into one that is not
 * yet taken. recvuniq first tidies the remote name in place, then builds a short or long name,
 * which also yields the base and extension it needs to insert a number. Names are looked up
 * relative to the current directory, so that directory must be set before the call.
 */
#include "transfer/received_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/settings.h"
#include "log/message_log.h"
#include "session/session_profile.h"

namespace {

constexpr int kHostSpartacusKnet = 6029;
constexpr std::size_t kBaseMax = 8;
constexpr std::size_t kExtMax = 3;
constexpr std::size_t kShortBaseCut = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// KNET names: trailing white space dropped, leading blanks skipped, inner runs of blanks single.
void NormaliseBlanks(std::string& name) {
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  std::string out;
  std::size_t i = 0;
  while (i < name.size() && name[i] == ' ') ++i;
  for (; i < name.size(); ++i) {
    // Keeps the first blank of a run, so "A  B" becomes "A B"; a tab inside the name is copied
    // unchanged.
    if (name[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out += name[i];
  }
  name = out;
}

std::string LastComponent(const std::string& name) {
  std::size_t cut = name.rfind('\\');
  if (cut == std::string::npos) cut = name.rfind('/');
  std::string tail = cut == std::string::npos ? name : name.substr(cut + 1);
  // Leading dots go, so ".profile" gives "profile" and ".." gives an empty name, which the callers
  // replace with a default.
  std::size_t first = tail.find_first_not_of('.');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

std::string Join(const std::string& base, const std::string& ext) {
  return ext.empty() ? base : base + "." + ext;
}

bool Exists(const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as a taken name.
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

}  // namespace

std::string ShortLocalName(const std::string& remote_name, std::string& base, std::string& ext) {
  std::string name = LastComponent(remote_name);
  base.clear();
  ext.clear();
  std::size_t i = 0;
  for (; i < name.size() && name[i] != '.' && name[i] != ' ' && base.size() < kBaseMax; ++i)
    base += name[i] == ':' ? '_' : name[i];
  std::string rest = name.substr(i);
  std::size_t e = rest.find('.');
  // Without a dot or blank the extension starts right where the base was cut: "longfilename" gives
  // "longfile.nam", while "archive.tar.gz" gives "archive.tar".
  if (e == std::string::npos) e = rest.find(' ');
  if (e == std::string::npos) e = 0;
  while (e < rest.size() && (rest[e] == '.' || rest[e] == ' ')) ++e;
  // Stopping at ';' drops a version number: "login.com;3" gives "login.com".
  for (; e < rest.size() && rest[e] != '.' && rest[e] != ' ' && rest[e] != ';' &&
         ext.size() < kExtMax;
       ++e)
    ext += rest[e];
  std::string result = Join(base, ext);
  if (result.empty()) {
    base = kEmptyNameDefault;
    result = base;
  }
  return result;
}

std::string LongLocalName(const std::string& remote_name, std::string& base, std::string& ext) {
  std::string name = LastComponent(remote_name);
  if (name.empty()) name = kEmptyNameDefault;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  return name;
}

void NormaliseRemoteName(std::string& remote_name) {
  if (g_profile.host_type == kHostSpartacusKnet) NormaliseBlanks(remote_name);
}

int recvuniq(std::string& out, std::string& remote_name) {
  NormaliseRemoteName(remote_name);
  std::string base, ext;
  const bool short_names = g_settings.shortnames == 1;
  out =
      short_names ? ShortLocalName(remote_name, base, ext) : LongLocalName(remote_name, base, ext);
  // With recu off the name is accepted even if a file of that name exists.
  if (!g_settings.recu) return 1;
  for (int n = 0; Exists(out) && n < kUniqueAttempts; ++n) {
    LogMessage("[recvuniq] %s - %s - %s", base.c_str(), ext.c_str(), out.c_str());
    char buf[512];
    if (ext.empty()) {
      std::snprintf(buf, sizeof buf, "%s.%03u", base.c_str(), static_cast<unsigned>(n));
    } else if (!short_names || base.size() <= kShortBaseCut) {
      std::snprintf(buf, sizeof buf, "%s%03u.%s", base.c_str(), static_cast<unsigned>(n),
                    ext.c_str());
    } else {
      // Five characters and three digits fill the eight allowed: "longfile.txt" becomes
      // "longf000.txt" at n = 0.
      std::snprintf(buf, sizeof buf, "%-5.5s%03u.%s", base.c_str(), static_cast<unsigned>(n),
                    ext.c_str());
    }
    out = buf;
  }
  // The loop also ends when the attempts run out, so the last candidate needs its own check.
  if (Exists(out)) {
    LogMessage("every local name for %s exists, not received", remote_name.c_str());
    out.clear();
    return 0;
  }
  return 1;
}

// Works on a copy of the remote name; an empty result means that no free name was found.
std::string recvuniq(const std::string& remote_name) {
  std::string remote = remote_name;
  std::string out;
  recvuniq(out, remote);
  return out;
}
