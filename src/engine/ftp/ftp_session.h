// One logged-on connection to one server and everything that belongs to it.
#pragma once

class EngineHost;

class FtpSession {
 public:
  explicit FtpSession(EngineHost& host) : host_(&host) {}
  EngineHost& host() const { return *host_; }

 private:
  EngineHost* host_;
};
