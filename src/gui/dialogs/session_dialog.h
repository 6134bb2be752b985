// The session dialog (profile list, host, log-on fields) and its advanced-connection dialog.
#pragma once

#include "engine/session/session_profile.h"
#include "platform/qt/window.h"

// Runs "DLG_HOST" over `working`: 1 when the user pressed OK (working holds the chosen
// profile), 0 for Cancel.
int RunSessionDialog(plat::Hwnd owner, SessionProfile& working);

// The dialog procedure of "DLG_HOST".
bool KV_HOSTMSGPROC(plat::Hwnd dlg, const plat::Message& msg);

// Runs "DLG_ADV_CONNECT" over `working`: 1 for OK, 0 for Cancel. OK also stores the shared
// firewall settings at once.
int RunAdvancedConnectDialog(plat::Hwnd owner, SessionProfile& working);
