// Folders selected in a pane's directory list, sent or received with the arrow buttons: the
// whole trees (and the files selected beside them) go through the transfer queue, over extra
// logged-on sessions of the current profile ("PARALLEL" in `_config_`, 1-10, default 4), while
// the main session stays free for browsing. The queue window shows them.
#pragma once

#include "platform/qt/window.h"

class TransferQueue;

// True when the selection held folders (they are queued, with the selected files); false when
// there were none, and the ordinary transfer of the selected files goes on.
bool QueueSelectedFolders(plat::Hwnd main_window, bool send);
// The queue of the panes' tree transfers and its window (tests, the screenshots).
TransferQueue* PaneQueue();
void OpenPaneQueueWindow(plat::Hwnd main_window);
plat::Hwnd PaneQueueWindow();  // 0 while closed
// The main window the queue works for; 0 when there is no queue.
plat::Hwnd PaneQueueMainWindow();
// Waits (pumping) until the queue's run is over; for tests.
void WaitForPaneQueue();
// Ends the run, closes the window and the extra sessions (program end, tests).
void ClosePaneQueue();
