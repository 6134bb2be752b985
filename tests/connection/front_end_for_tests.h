// The front end of a connection test: its queue, emptied on the test's thread, and the scripted
// host the connection shows things through. RunNow runs one operation and waits for its result.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/connection/connection.h"
#include "engine/connection/front_end_queue.h"
#include "engine/connection/ftp_connection.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "support/scripted_host.h"

namespace ftptest {

constexpr int kFrontWaitMs = 20000;  // for what must happen; never reached when it does

struct FrontEndForTests {
  // A connection with FTP behind it, configured as the program is now.
  template <class Host>
  std::unique_ptr<Connection> Connect(Host& host) {
    return std::make_unique<Connection>(std::make_unique<FtpConnection>(MakeConnectionConfig(
                                            g_program.profile, g_program.settings)),
                                        queue, host);
  }
  // Runs `work` on the connection and waits here, emptying the queue, for its result.
  Result RunNow(Connection& connection, std::function<Result(RemoteFileSystem&)> work) {
    std::optional<Result> got;
    connection.Run(std::move(work), [&](const Result& r) { got = r; });
    EXPECT_TRUE(queue.RunUntil([&] { return got.has_value(); }, kFrontWaitMs));
    return got.value_or(Result::TimedOut());
  }
  ManualFrontEndQueue queue;
};

}  // namespace ftptest
