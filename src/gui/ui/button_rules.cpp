/*
 * Turns what the four lists and the connection hold into enabled or disabled pane buttons. Each
 * rule function is pure and returns pairs of control id and flag; each Apply function reads the
 * window's list, adds the connection's facts for the remote side, and passes the rule's pairs to
 * the controls. Nothing is remembered between calls, so a rule has to be run again whenever a
 * selection, a list or the connection has changed.
 */
#include "gui/ui/button_rules.h"

#include "engine/connection/remote_file_system.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"

ButtonStates LocalDirRule(bool has_current) { return {{ids::kLocalRmDir, has_current}}; }

// Changing the directory needs no current row, so that button follows the connection alone, while
// removing one needs a row, a connection and the capability.
ButtonStates RemoteDirRule(bool has_current, const ConnectionFacts& f) {
  return {{ids::kRemoteRmDir, has_current && f.connected && f.can_rmd},
          {ids::kRemoteChgDir, f.connected},
          {ids::kRemoteMkDir, f.connected && f.can_mkd}};
}

ButtonStates LocalFileRule(int n) {
  return {{ids::kLocalView, n == 1},
          {ids::kLocalExec, n == 1},
          {ids::kLocalRename, n == 1},
          {ids::kLocalDelete, n > 0}};
}

// With two files selected on a connection that can delete, Delete is on while View, Exec and
// Rename are off, because those three take exactly one file.
ButtonStates RemoteFileRule(int n, const ConnectionFacts& f) {
  return {{ids::kRemoteView, n == 1},
          {ids::kRemoteExec, n == 1},
          {ids::kRemoteDelete, n > 0 && f.can_delete},
          {ids::kRemoteRename, n == 1 && f.can_rename},
          {ids::kSendFiles, f.connected},
          {ids::kRecvFiles, f.connected},
          {ids::kRemoteRefresh, f.connected},
          {ids::kRemoteDirInfo, f.connected}};
}

ConnectionFacts FactsOf(const RemoteFsStatus& status) {
  ConnectionFacts f;
  f.connected = status.open;
  f.can_rmd = status.caps.remove_dir;
  f.can_mkd = status.caps.make_dir;
  f.can_delete = status.caps.remove;
  f.can_rename = status.caps.rename;
  return f;
}

namespace {

// What the main window's connection knows; nothing for any other window.
ConnectionFacts FactsOfWindow(plat::Hwnd hwnd) {
  // A window without a connection gets default facts, all false, which switches the
  // connection-dependent buttons off.
  const WindowConnection* connection = ConnectionOf(hwnd);
  return connection != nullptr ? FactsOf(connection->status()) : ConnectionFacts{};
}

void Apply(plat::Hwnd hwnd, const ButtonStates& states) {
  for (const auto& [id, on] : states) plat::enable(plat::item(hwnd, id), on);
}

bool HasCurrent(plat::Hwnd hwnd, int id) {
  const plat::Hwnd list = plat::item(hwnd, id);
  // An empty list never counts as having a current row, whatever index the control reports.
  return plat::list_count(list) > 0 && plat::list_cur_sel(list) >= 0;
}

int Selected(plat::Hwnd hwnd, int id) {
  return static_cast<int>(plat::list_selection(plat::item(hwnd, id)).size());
}

}  // namespace

void ApplyLocalDirRule(plat::Hwnd hwnd) {
  Apply(hwnd, LocalDirRule(HasCurrent(hwnd, ids::kLocalDirList)));
}
void ApplyRemoteDirRule(plat::Hwnd hwnd) {
  Apply(hwnd, RemoteDirRule(HasCurrent(hwnd, ids::kRemoteDirList), FactsOfWindow(hwnd)));
}
void ApplyLocalFileRule(plat::Hwnd hwnd) {
  Apply(hwnd, LocalFileRule(Selected(hwnd, ids::kLocalFileList)));
}
void ApplyRemoteFileRule(plat::Hwnd hwnd) {
  Apply(hwnd, RemoteFileRule(Selected(hwnd, ids::kRemoteFileList), FactsOfWindow(hwnd)));
}

bool ApplyListRule(plat::Hwnd hwnd, int list_id) {
  switch (list_id) {
    case ids::kLocalDirList:
      ApplyLocalDirRule(hwnd);
      return true;
    case ids::kRemoteDirList:
      ApplyRemoteDirRule(hwnd);
      return true;
    case ids::kLocalFileList:
      ApplyLocalFileRule(hwnd);
      return true;
    case ids::kRemoteFileList:
      ApplyRemoteFileRule(hwnd);
      return true;
    default:
      return false;
  }
}

void UpdateButtonStates(plat::Hwnd hwnd) {
  ApplyLocalDirRule(hwnd);
  ApplyRemoteDirRule(hwnd);
  ApplyLocalFileRule(hwnd);
  ApplyRemoteFileRule(hwnd);
}
