// The protocol seam: what the front ends ask of a server, whatever the protocol. FTP implements
// it (ftp_connection.h); the front ends never send a protocol's commands or read its replies
// themselves. Every call runs on the connection's thread (connection.h) and returns a Result.
#pragma once

#include <string>
#include <vector>

#include "engine/listing/listing_parser.h"
#include "engine/result.h"
#include "engine/transfer/transfer_engine.h"

// One listing of the current remote folder, as the remote pane shows it.
struct RemoteListing {
  std::string mask;  // in: the names to list (the remote pane's mask); "" lists all
  // in: nothing asked of the server, the listing fetched last parsed again (the host type or a
  // setting of the parser changed)
  bool again = false;
  // in: what the server sent unasked is dropped first (the Refresh button)
  bool discard_pending = false;
  std::string directory;  // the folder listed, as the server named it ("undecipherable" if not)
  RemoteLists lists;      // its folders and files, parsed
  std::string raw_file;   // the listing as it came, in a file of the connection (the Dir Info view)
  bool mlsd = false;      // the file holds MLSD facts, not LIST text
  bool from_cache = false;
  // The folder list gathers the folders of every listing since the logon (RSX-11M), instead of
  // being the current folder's.
  bool folders_accumulate = false;
};

// What the server lets the user do, for the buttons and menus that depend on it.
struct RemoteFsCapabilities {
  bool make_dir = false;
  bool remove_dir = false;
  bool rename = false;
  bool remove = false;        // delete a file
  bool raw_commands = false;  // RawCommand and RawListing reach the server
  std::string protocol;       // "FTP", "FTPS"
};

// What a connection knows without asking the server, for the front end to show between
// operations (taken on the connection's thread at the end of each one).
struct RemoteFsStatus {
  bool open = false;  // logged on
  RemoteFsCapabilities caps;
  std::string current_dir;  // as the last look at it gave it ("" before one)
  // The folders whose listings the connection keeps, oldest first: the choices offered where a
  // remote folder is typed.
  std::vector<std::string> listed_dirs;
  std::string listing_file;  // the listing last fetched, as it came
  // The representation the last transfer went in: 'A' text, anything else binary (the transfer
  // log's mark).
  char transfer_type = 'I';
};

class RemoteFileSystem {
 public:
  virtual ~RemoteFileSystem() = default;
  virtual Result Open() = 0;  // connect and log on (retries as configured)
  virtual void Close() = 0;   // QUIT when connected; sockets closed
  // Sockets closed at once, nothing said to the server: the end of a connection whose operation
  // was cut short (a close while busy).
  virtual void Abandon() = 0;
  virtual bool IsOpen() const = 0;
  // From inside an operation, on the connection's thread (a host's event pump while it waits):
  // the operation ends as a cancelled one, with nothing more said to the server. SIGINT or
  // SIGTERM during a command-line run, which is about to end the program.
  virtual void Interrupt() = 0;
  virtual Result ChangeDir(const std::string& dir) = 0;
  // Goes into `path` when it names a folder: ok, and the current folder is that one; otherwise
  // a refusal, and nothing changed. Asks nobody: a path that wants an account is no folder to go
  // into here. For a caller that has a path which may be a file or a folder (the command line).
  virtual Result EnterFolder(const std::string& path) = 0;
  virtual ResultOf<std::string> CurrentDir() = 0;
  // The current folder listed; `fresh` false may give the listing fetched before for it.
  virtual Result List(RemoteListing& out, bool fresh) = 0;
  // `options.mode` 0 takes the configured mode (and the automatic one, where it is on).
  virtual Result Receive(const std::string& remote_name, const std::string& local_path,
                         const TransferOptions& options) = 0;
  virtual Result Send(const std::string& local_path, const std::string& remote_name,
                      const TransferOptions& options) = 0;
  virtual Result Rename(const std::string& from, const std::string& to) = 0;
  virtual Result Delete(const std::string& name) = 0;
  virtual Result MakeDir(const std::string& name) = 0;
  virtual Result RemoveDir(const std::string& name) = 0;
  // A command typed by the user, sent as typed; its reply is in the log.
  virtual Result RawCommand(const std::string& text) = 0;
  // A listing command typed by the user (LIST, NLST, with their arguments): the file its
  // output went to, for the viewer.
  virtual ResultOf<std::string> RawListing(const std::string& command) = 0;
  virtual RemoteFsCapabilities Capabilities() const = 0;
  virtual RemoteFsStatus Status() const = 0;
  // The name the server knows for a file as a listing of this connection shows it (the same,
  // unless the host pads its names).
  virtual std::string NameOnServer(const std::string& listed) const { return listed; }
  // A free local name, in the absolute folder `folder`, for the remote file `name` (the received
  // names' rules of the connection's settings); "" when it and every alternative are taken.
  virtual std::string LocalNameFor(const std::string& name, const std::string& folder) const = 0;
  // A run of transfers (the files of one gesture): what each transfer would look up again (the
  // block sizes) is looked up once, until the run ends. Runs may nest; the outermost counts.
  virtual void BeginTransferRun() {}
  virtual void EndTransferRun() {}
  // The idle check: a server that closed the connection meanwhile is found, and one idle for
  // the keep-alive interval gets a NOOP.
  virtual Result KeepAlive() = 0;
};
