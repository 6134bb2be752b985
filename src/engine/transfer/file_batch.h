// The files of one gesture in the panes (a selection, a typed name, a drop, a drag out of the
// remote list), received or sent one after another over a connection: each file's destination
// name (the connection's rules for received names, or the user's answer when the batch asks),
// "receiving X as Y (n of m)" / "sending X as Y (n of m)", the transfer log line, the error cue
// of a failed file, and the stop between files. Whatever the protocol behind the connection.
//
// It runs on the connection's thread; its questions (a name to type, whether to resume) go to
// the front end through the calling thread's host (ProgramHost()). The front end gathers what
// the user chose beforehand and shows the outcome afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/result.h"

class ConfigStore;
class RemoteFileSystem;

struct FileBatchFile {
  // Receive: the name as the remote list shows it. Send: a local path, absolute or a name in
  // the batch's local folder.
  std::string name;
  std::uint64_t listed = 0;  // receive: the size the listing gave (0: unknown)
  // Receive: where it goes, decided already (a drag's copy); empty: the connection's rules
  // name it in the local folder (and the user is asked when the batch prompts).
  std::string local_path;
};

struct FileBatch {
  bool send = false;
  std::vector<FileBatchFile> files;
  // Ask for each destination name, proposing the one the rules give; a cancelled question
  // skips that file ("cancelled") and the batch goes on.
  bool prompt = false;
  // false: a single name typed at the FTP menu, logged as "(0 of 0)".
  bool numbered = true;
  std::string local_folder;  // absolute: where local names are
  char mode = 'I';           // the transfer mode shown ('A', 'I', 'L')
  bool bell = false;         // the error cue for a failed file
  // The transfer log: its settings' store (nullptr: no log lines) and the host to name.
  const ConfigStore* log_store = nullptr;
  std::string host;
};

struct FileBatchOutcome {
  // What ended the batch early: the file that failed, or the stop (cancelled); ok when it ran
  // to its end.
  Result result;
  unsigned handled = 0;  // files moved, or skipped at their question, in order from the first
  // Every file was handled: none failed and no stop came before the last.
  bool all = false;
  std::vector<std::string> paths;  // where the files handled went (receive; "" for one skipped)
};

// One after the other, in order, until a file fails or the calling thread's stop token stops.
FileBatchOutcome RunFileBatch(RemoteFileSystem& fs, const FileBatch& batch);

// `name` as a path: itself when absolute (or when `folder` is empty), else in `folder`.
std::string PathInFolder(const std::string& folder, const std::string& name);
