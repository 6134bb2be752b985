// Where a received file is written. The data goes into a new file beside the target, so checking
// that the target can be written never creates, truncates or loses an existing file: the new
// file replaces the target when the first data arrives (or at a successful end for an empty
// file), and disappears when the server refuses before sending anything.
#pragma once

#include <cstdio>
#include <string>

class ReceiveTarget {
 public:
  ReceiveTarget() = default;
  ReceiveTarget(const ReceiveTarget&) = delete;
  ReceiveTarget& operator=(const ReceiveTarget&) = delete;
  ~ReceiveTarget();

  // False when the target cannot be written (a directory, a read-only file, a folder that does
  // not exist or refuses new files).
  bool Open(const std::string& path);
  std::FILE* file() const { return file_; }
  // Called for every block; the first call puts the new file in the target's place.
  bool DataArrived();
  // Closes the file; without data, a successful transfer still replaces the target (an empty
  // file), a failed one removes the new file and leaves the target as it was.
  void Finish(bool success);
  const std::string& temp_path() const { return temp_; }

 private:
  bool Replace();

  std::string final_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool replaced_ = false;
  bool finished_ = true;
};
