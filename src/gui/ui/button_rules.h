// The four list rules that enable and disable the pane buttons. The rules themselves are pure
// functions of what the lists and the connection hold; the Apply functions read the main window.
#pragma once

#include <utility>
#include <vector>

#include "platform/qt/window.h"

struct ConnectionFacts {
  bool connected = false;
  bool can_rmd = false, can_mkd = false, can_delete = false, can_rename = false;
};
using ButtonStates = std::vector<std::pair<int, bool>>;  // control id, enabled

ButtonStates LocalDirRule(bool has_current);
ButtonStates RemoteDirRule(bool has_current, const ConnectionFacts& facts);
ButtonStates LocalFileRule(int selected);
ButtonStates RemoteFileRule(int selected, const ConnectionFacts& facts);

struct RemoteFsStatus;

// What a connection knows, for the rules.
ConnectionFacts FactsOf(const RemoteFsStatus& status);
void ApplyLocalDirRule(plat::Hwnd hwnd);
void ApplyRemoteDirRule(plat::Hwnd hwnd);
void ApplyLocalFileRule(plat::Hwnd hwnd);
void ApplyRemoteFileRule(plat::Hwnd hwnd);
// The rule of the list with this id; false when the id is no list of the main window.
bool ApplyListRule(plat::Hwnd hwnd, int list_id);
