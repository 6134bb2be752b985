// Two saved states of one profile that differ in every key the record writes; shared by the
// kill test, the child process it kills while it saves, and the profile store tests.
#pragma once

#include "engine/session/session_profile.h"

inline SessionProfile ProfileStateA() {
  SessionProfile p;
  p.name = "work";
  p.host = "a.example.org";
  p.user = "alice";
  p.password = "first secret";
  p.password_stored = 1;
  p.account = "acct-a";
  p.local_mask = "*.c";
  p.remote_mask = "*.h";
  p.host_type = 6010;
  p.timeout = 30;
  p.local_dir = "/tmp/a";
  p.remote_dir = "/pub/a";
  p.use_firewall = 1;
  p.firewall_type = 2;
  p.retries = 3;
  p.port = 2121;
  p.init_cmd = "SITE IDLE 60";
  p.passive = 1;
  return p;
}

inline SessionProfile ProfileStateB() {
  SessionProfile p;
  p.name = "work";
  p.host = "b.example.net";
  p.user = "bob";
  p.password = "second";
  p.password_stored = 1;
  p.account = "acct-b";
  p.local_mask = "*.txt";
  p.remote_mask = "*.md";
  p.host_type = 6012;
  p.timeout = 90;
  p.local_dir = "/tmp/b";
  p.remote_dir = "/pub/b";
  p.use_firewall = 0;
  p.firewall_type = 3;
  p.retries = 7;
  p.port = 2222;
  p.init_cmd = "SITE UMASK 022";
  p.passive = 0;
  return p;
}
