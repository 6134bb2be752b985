// Transfers started from the panes: the arrow buttons, double clicks, the FTP menu's RETR and
// STOR, and files dropped onto the main window.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

constexpr int kHelpLocalName = 630;
constexpr int kHelpRemoteName = 640;

class MainWindow;

// True when the file went, and also when the user cancelled the name prompt (the file is
// skipped): the run goes on.
bool SendOneFile(MainWindow& window, const std::string& local_path, unsigned number, unsigned count,
                 bool prompt);
// `listed`: the listing's size for a selected entry (0 for a typed name).
bool RecvOneFile(MainWindow& window, const std::string& remote_name, unsigned number,
                 unsigned count, bool prompt, std::uint64_t listed = 0);
// modifier_held: Ctrl or Shift was held with the arrow (the name prompt turned the other way).
void SendSelectedFiles(plat::Hwnd hwnd, bool modifier_held = false);
void RecvSelectedFiles(plat::Hwnd hwnd, bool modifier_held = false);
// `files` are the absolute local paths dropped onto the window.
void DropFiles(plat::Hwnd hwnd, const std::vector<std::string>& files);

// Dragging selected remote files out of the remote file list: they are received into a private
// folder first, then offered to the desktop as files (a file manager copies them where they are
// dropped). Nothing is offered while not connected, while busy, or when a receive failed.
plat::DragOffer OfferRemoteFiles(plat::Hwnd hwnd);
// A drop on the main window: this program's own remote files dropped on the local pane are put
// into the local folder under their local names; files from elsewhere are sent (DropFiles).
void DropOnMainWindow(plat::Hwnd hwnd, const plat::Message& msg);
