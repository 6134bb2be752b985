// Local names for received files.
#pragma once

#include <string>

class FtpSession;

#include "engine/transfer/received_names_reduce.h"

// The local name for a remote name received on `session` (its settings and host type): the whole
// last path component (leading dots skipped), or the 8.3 reduction when "SHORTNAMES" is 1; always
// one plain name in the local folder `folder` (absolute; empty: the current directory). With
// "RECU" on, or when the name had to be changed from the server's and a file of that name exists
// there, a counter until the name is free. Returns 1; returns 0 with an empty name when the name
// and every alternative exist, so the receive is refused instead of overwriting a file.
int recvuniq(const FtpSession& session, std::string& out, std::string& remote_name,
             const std::string& folder = {});
// Spartacus KNET lists names padded with blanks: runs of blanks become one, leading and
// trailing ones go. recvuniq does this to its remote name; the RETR sends the same name.
void NormaliseRemoteName(const FtpSession& session, std::string& remote_name);
// The same, returning the name ("" when refused).
std::string recvuniq(const FtpSession& session, const std::string& remote_name,
                     const std::string& folder = {});
