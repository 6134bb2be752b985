// Folders selected in a pane's directory list, sent or received with the arrow buttons: the
// whole trees (and the files selected beside them) go through the transfer queue, over extra
// logged-on sessions of the current profile ("PARALLEL" in `_config_`, 1-10, default 4), while
// the main session stays free for browsing. The queue window shows them.
//
// Nothing here waits on the program's thread: the remote trees are read on the window's
// connection (its command, which Cancel stops), the workers log on and transfer on their own
// threads, and what they do comes back as events of the main window.
#pragma once

#include "platform/qt/window.h"

class TransferQueue;

// True when the selection held folders (they are read and queued, with the selected files, and
// the run starts once the window's connection is back); false when there were none, and the
// ordinary transfer of the selected files goes on.
bool QueueSelectedFolders(plat::Hwnd main_window, bool send);
// The queue of the panes' tree transfers and its window (tests, the screenshots).
TransferQueue* PaneQueue();
void OpenPaneQueueWindow(plat::Hwnd main_window);
plat::Hwnd PaneQueueWindow();  // 0 while closed
// The main window the queue works for; 0 when there is no queue.
plat::Hwnd PaneQueueMainWindow();
// Waits (pumping) until the queue's run is over; for tests.
void WaitForPaneQueue();
// Ends the run at once: every worker stopped through its stop token and closed, the window
// closed (program end, the main window's close, tests). From inside the target-exists question
// it ends once the question returned.
void ClosePaneQueue();
