// A hostile server's folder tree for -r tests, played by the scripted FTP server: each folder's
// listing is whatever lines the test gives (MLSD facts or LIST lines, any bytes), each file
// whatever content. The server answers a logged-on session's commands from it (USER, PASS,
// FEAT, PWD, CWD, TYPE, PASV, EPSV, MLSD, LIST, RETR, SIZE, ABOR, QUIT ...) until the client
// closes the connection, one connection after the other.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_ftp_server.h"

namespace ftptest {

struct ScriptedTree {
  // FEAT offers MLST, so the client reads MLSD; otherwise LIST.
  bool mlsd = false;
  // The listing lines of a folder, by the path the client asked for (a CWD argument, joined to
  // the current folder with "/" when it is not absolute, nothing else changed: "/a/../b" is a
  // folder of its own). nullopt: no such folder (CWD 550).
  std::function<std::optional<std::vector<std::string>>(const std::string& path)> listing;
  // A file's content by the path the client sent in RETR (joined the same way); nullopt: 550.
  std::function<std::optional<std::string>(const std::string& path)> file;
  // The reply after a RETR's data was sent, by its path; unset or "": "226 done". A "426 ..."
  // here is a transfer that broke after its data began.
  std::function<std::string(const std::string& path)> after_file;
};

// A listing line for `name`: MLSD facts ("type=dir; name", "type=file;size=N; name") or a UNIX
// LIST line.
std::string TreeLine(bool mlsd, bool folder, const std::string& name, std::size_t size = 0);

// Adds the greeting and a step that serves `tree` to every connection that comes (until the
// server stops). The tree is copied.
void ServeTree(ScriptedFtpServer& server, ScriptedTree tree);

}  // namespace ftptest
