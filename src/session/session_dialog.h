// The session dialog (profile list, host, log-on fields) and its advanced-connection dialog.
#pragma once

#include <string>

#include "platform/window.h"
#include "session/session_profile.h"

// Runs "DLG_HOST" over `working`: 1 when the user pressed OK (working holds the chosen
// profile), 0 for Cancel.
int RunSessionDialog(plat::Hwnd owner, SessionProfile& working);

// The dialog procedure of "DLG_HOST".
bool KV_HOSTMSGPROC(plat::Hwnd dlg, const plat::Message& msg);

// Runs "DLG_ADV_CONNECT" over `working`: 1 for OK, 0 for Cancel. OK also stores the shared
// firewall settings at once.
int RunAdvancedConnectDialog(plat::Hwnd owner, SessionProfile& working);

// The firewall host, user and password in use (program-wide, shared with the logon): filled
// from the "FIREWALL" section when the advanced dialog opens and from its fields on OK.
extern std::string g_firewall_host;
extern std::string g_firewall_user;
extern std::string g_firewall_password;
