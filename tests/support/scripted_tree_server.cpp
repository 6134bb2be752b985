/*
 * Plays a small FTP server whose folders and files come from the callbacks of a ScriptedTree.
 * ServeTree adds a greeting and one long step to the script; that step, Serve, answers commands
 * one at a time until the client quits or goes away. The current folder lives in Serve, so it
 * lasts for one connection.
 */
#include "support/scripted_tree_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>

namespace ftptest {

namespace {

constexpr int kIdleMs = 60000;  // the client may be busy writing a file for a while
constexpr int kDataWaitMs = 10000;

// From "/" the name "a" gives "/a", from "/pub" it gives "/pub/a"; the root case avoids "//a".
std::string Joined(const std::string& cwd, const std::string& arg) {
  if (!arg.empty() && arg[0] == '/') return arg;
  return cwd == "/" ? "/" + arg : cwd + "/" + arg;
}

// Splits at the first blank only, so "RETR a b.txt" keeps the whole name "a b.txt".
std::string Argument(const std::string& line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

bool Serve(ScriptedFtpServer::Session& s, const ScriptedTree& tree) {
  // "ABOR" sent as urgent data arrives whole, as a server that reads it inline sees it.
  int on = 1;
  ::setsockopt(s.ctrl_fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  // Replies go out at once, as a real server's do (no wait for the ACK of the one before).
  ::setsockopt(s.ctrl_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string cwd = "/";
  // A close, an error or a time-out ends the loop with true, so a client that leaves without QUIT
  // does not fail the script.
  for (std::string line; s.ReadCommand(line, kIdleMs);) {
    // Telnet IP/Synch bytes or a lost urgent byte may stand before the verb.
    if (const std::size_t abor = line.find("ABOR"); abor != std::string::npos) line = "ABOR";
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = Argument(line);
    std::string reply;
    if (verb == "USER") {
      reply = "331 password please";
    } else if (verb == "PASS") {
      reply = "230 logged on";
    } else if (verb == "SYST") {
      reply = "215 UNIX Type: L8";
    } else if (verb == "FEAT") {
      reply = tree.mlsd ? "211-Features:\r\n MLST type*;size*;modify*;\r\n SIZE\r\n211 End"
                        : "211-Features:\r\n SIZE\r\n211 End";
    } else if (verb == "PWD" || verb == "XPWD") {
      reply = "257 \"" + cwd + "\" is the current folder";
    } else if (verb == "CWD") {
      const std::string path = Joined(cwd, arg);
      // An existing but empty folder still holds a value here; cwd changes only when the folder is
      // found.
      if (tree.listing(path)) {
        cwd = path;
        reply = "250 ok";
      } else {
        reply = "550 no such folder";
      }
    } else if (verb == "TYPE" || verb == "OPTS" || verb == "NOOP" || verb == "MODE" ||
               verb == "STRU") {
      reply = "200 ok";
    } else if (verb == "PASV") {
      // The listener is open before the reply goes out at the bottom of the loop, so the client
      // can connect as soon as it reads the port.
      if (!s.PassiveListen(reply)) return false;
    } else if (verb == "EPSV") {
      if (!s.ExtendedPassiveListen(reply)) return false;
    } else if (verb == "SIZE") {
      const auto content = tree.file(Joined(cwd, arg));
      reply = content ? "213 " + std::to_string(content->size()) : "550 no size";
    } else if (verb == "ABOR") {
      // Commands are read only between transfers, so a client that cuts a download short can get
      // 426 first and then this 226.
      s.DataClose();
      reply = "226 ABOR done";
    } else if (verb == "QUIT") {
      s.Send("221 bye\r\n");
      return true;
    } else if (verb == "MLSD" || verb == "LIST" || verb == "NLST" || verb == "RETR") {
      std::string data, after_data = "226 done";
      if (verb == "RETR") {
        if (tree.after_file && !tree.after_file(Joined(cwd, arg)).empty())
          after_data = tree.after_file(Joined(cwd, arg));
        const auto content = tree.file(Joined(cwd, arg));
        if (!content) {
          // Refused before any 150, and continue skips the shared send below, so the client gets
          // exactly one reply.
          if (!s.Send("550 no such file\r\n")) return false;
          continue;
        }
        data = *content;
      } else if (verb == "MLSD" && !tree.mlsd) {
        if (!s.Send("500 unknown command\r\n")) return false;
        continue;
      } else {
        // The listing is that of cwd whatever the argument, so "LIST -a" equals "LIST".
        for (const std::string& l : tree.listing(cwd).value_or(std::vector<std::string>{}))
          data += l + "\r\n";
      }
      if (!s.Send("150 here it comes (" + std::to_string(data.size()) + " bytes)\r\n") ||
          !s.DataAccept(kDataWaitMs))
        return false;
      const bool sent = s.DataSend(data);
      // Closing marks the end of the data for the client, so it comes before the final reply.
      s.DataClose();
      reply = sent ? after_data : "426 the data connection was closed";
    } else {
      reply = "502 not here";
    }
    if (!s.Send(reply + "\r\n")) return false;
  }
  return true;  // the client went away
}

}  // namespace

std::string TreeLine(bool mlsd, bool folder, const std::string& name, std::size_t size) {
  if (mlsd)
    return folder ? "type=dir;modify=20240101000000; " + name
                  : "type=file;size=" + std::to_string(size) + ";modify=20240101000000; " + name;
  // The name is appended outside the buffer, so its length does not matter; the front part takes
  // 57 characters, or 67 with a 20-digit size.
  char front[96];
  std::snprintf(front, sizeof front, "%s   1 owner    group    %10zu Jan 01  2024 ",
                folder ? "drwxr-xr-x" : "-rw-r--r--", folder ? std::size_t{4096} : size);
  return front + name;
}

// The step owns the tree, but whatever its callbacks refer to must outlive the server thread that
// calls them.
void ServeTree(ScriptedFtpServer& server, ScriptedTree tree) {
  server.Reply("220 scripted tree").Then([tree = std::move(tree)](ScriptedFtpServer::Session& s) {
    return Serve(s, tree);
  });
}

}  // namespace ftptest
