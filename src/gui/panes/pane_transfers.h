// Transfers started from the panes: the arrow buttons, double clicks, the FTP menu's RETR and
// STOR, and files dropped onto the main window. Each gathers the files and the user's choices,
// posts them as one batch to the window's connection and returns; the panes, the cues and the
// buttons follow when the batch is over.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

constexpr int kHelpLocalName = 630;
constexpr int kHelpRemoteName = 640;

class MainWindow;
struct FileBatch;

// The batch a gesture of `window` starts from, as the settings and the pane stand now: the
// window's local folder, the mode shown, the error cue, the transfer log; no files yet.
FileBatch PaneFileBatch(MainWindow& window, bool send, bool prompt);

// The FTP menu's STOR and RETR of a typed name: one file, "(0 of 0)", its destination name
// asked for.
void SendOneFile(MainWindow& window, const std::string& local_path);
void RecvOneFile(MainWindow& window, const std::string& remote_name);
// modifier_held: Ctrl or Shift was held with the arrow (the name prompt turned the other way).
void SendSelectedFiles(plat::Hwnd hwnd, bool modifier_held = false);
void RecvSelectedFiles(plat::Hwnd hwnd, bool modifier_held = false);
// `files` are the absolute local paths dropped onto the window.
void DropFiles(plat::Hwnd hwnd, const std::vector<std::string>& files);

// Dragging selected remote files out of the remote file list: they are offered to the desktop
// as files of a private folder (a file manager copies them where they are dropped), and received
// into it on the window's connection meanwhile; the offer's `ready` waits for them (false when
// one failed: a partial set is not given). Nothing is offered while not connected or busy.
plat::DragOffer OfferRemoteFiles(plat::Hwnd hwnd);
// A drop on the main window: this program's own remote files dropped on the local pane are put
// into the local folder under their local names; files from elsewhere are sent (DropFiles).
void DropOnMainWindow(plat::Hwnd hwnd, const plat::Message& msg);
