// Data-channel behaviour against the scripted server: the PASV address rule, the fallbacks to
// active mode, the MVS/KNET quote retry, STOU's fallback, a refused PORT, a server that closes
// the data connection early, a stalled data connection ended by the time-out, and Cancel.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/data_connection.h"
#include "engine/transfer/extension_list.h"
#include "engine/transfer/file_batch.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/config_loader.h"
#include "gui/dialogs/progress.h"
#include "gui/dialogs/session_options.h"
#include "gui/panes/pane_transfers.h"
#include "gui/resources/session_options_templates.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

// Matches any part of any line logged so far, so a test that repeats a transfer clears the log
// between rounds.
bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// Each test adds its exchange to the server's script, connects, and runs one or more transfers on
// its own thread. It then compares the local file, the log and what the server saw, and ends with
// ExpectClean.
class DataChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    g_program.settings.bell = 0;
    // The verbose flag is kept in the settings and in the log itself; a test that replaces the log
    // sets both again.
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.timeout = 10;
    dir_ = testdirs::NewDir("data");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The greeting opens the script, so a test adds only what follows it.
    server_->Reply("220 scripted");
  }
  void TearDown() override {
    ftptest::CloseControl();
    server_->Stop();
    fs::remove_all(dir_);
  }
  Socket Connect() { return ftptest::ConnectControl(*server_); }
  // What a transfer has to leave behind whether it worked or not: no data socket, no listener, no
  // busy mark and no open progress dialog.
  void ExpectClean() {
    EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
    EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    EXPECT_EQ(Progress().dialog, plat::kNoWindow);
  }
  std::string Local(const char* name) { return (dir_ / name).string(); }
  // One selected remote file received as the pane's arrow does it (the batch the pane makes,
  // run over a connection on the program's session, here on this thread): whether it came.
  bool ReceiveAsThePane(const std::string& name) {
    FileBatch batch = PaneFileBatch(window_.state(), false, false);
    batch.files.push_back({name, 0, {}});
    // The session is lent to the connection for the batch. Until it is moved back, ActiveSession()
    // is a moved-from object and must not be used.
    FtpConnection ftp(std::move(ActiveSession()));
    const FileBatchOutcome out = RunFileBatch(ftp, batch);
    ActiveSession() = std::move(ftp.session());
    ftp.session().conn = ControlConnection{};  // its sockets are the program's session's again
    // Both are needed: the batch has to have dealt with all its files and its result has to be a
    // success.
    return out.all && out.result.ok();
  }
  ProgressState& Progress() { return window_.state().progress; }

  // Held by pointer so that a test can put a new server with a new script in its place.
  std::unique_ptr<ScriptedFtpServer> server_ = std::make_unique<ScriptedFtpServer>();
  fs::path dir_;
  guitest::StandInMainWindow window_;  // the progress dialog's owner
};

TEST_F(DataChannel, PasvNamingAnotherHostConnectsToTheServer) {
  g_program.profile.passive = 1;
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").Then([](ScriptedFtpServer::Session& s) {
    std::string line;
    if (!s.PassiveListen(line)) return false;
    line.replace(line.find("127,0,0,1"), 9, "10,9,8,7");
    return s.Send(line + "\r\n");
  });
  server_->Expect("RETR a").Reply("150 go").DataAccept().DataSend("hello").DataClose().Reply(
      "226 done");
  Socket s = Connect();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR a", Local("a"), 'I').ok());
  EXPECT_EQ(testfiles::ReadBytes(Local("a")), "hello");
  EXPECT_TRUE(LogHas("PASV named 10.9.8.7, connecting to the server's 127.0.0.1 instead"));
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  ExpectClean();
}

// Whatever makes the passive attempt fail, a refusal or a 227 reply that cannot be used, the same
// transfer must go on with PORT and deliver the whole file.
TEST_F(DataChannel, FailedPassiveFallsBackToActive) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> exchange;  // command, reply
    const char* logged;
  };
  // The 227 replies fail at different points: no numbers at all, three numbers in place of six,
  // six numbers that give port 0 (0 * 256 + 0), and a last number of 300, which does not fit in a
  // byte.
  const Case cases[] = {
      {{{"PASV", "500 what"}, {"XPSV", "500 what"}}, "XPSV"},
      {{{"PASV", "227 Entering Passive Mode"}}, "unable to parse info 227 Entering Passive Mode"},
      {{{"PASV", "227 (1,2,3)"}}, "bad address in 1,2,3"},
      {{{"PASV", "227 Entering Passive Mode (127,0,0,1,0,0)"}}, "bad address in 127,0,0,1,0,0"},
      {{{"PASV", "227 Entering Passive Mode (127,0,0,1,4,300)"}}, "bad address in 127,0,0,1,4,300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // SetUp ran once for the whole table, so each round puts back the session, transfer state, log
    // and flags itself. Otherwise a log line of an earlier case could satisfy a later one.
    ResetSession();
    ActiveSession().transfer = TransferState{};
    g_program.log = MessageLog{};
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.passive = 1;
    // The script of the round before has been played, so the next case needs a server of its own.
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 scripted").Expect("TYPE I").Reply("200 ok");
    for (auto& [cmd, reply] : c.exchange) server_->Expect(cmd).Reply(reply);
    server_->ExpectPrefix("PORT ").Reply("200 port ok").Expect("RETR b").Reply("150 go");
    server_->ActiveConnect().DataSend("active bytes").DataClose().Reply("226 done");
    Socket s = Connect();
    EXPECT_TRUE(RecvFile(ActiveSession(), "RETR b", Local("b"), 'I').ok());
    EXPECT_EQ(testfiles::ReadBytes(Local("b")), "active bytes");
    // Tells which of the failures the client met; the file alone would look the same for all the
    // cases.
    EXPECT_TRUE(LogHas(c.logged));
    EXPECT_TRUE(server_->WaitDone(5000));
    EXPECT_EQ(server_->failure(), "");
    // PORT announces the control connection's own local address.
    bool port_seen = false;
    // Only the address part is compared, since the two port numbers after it differ from run to
    // run.
    for (const std::string& line : server_->received())
      if (line.rfind("PORT 127,0,0,1,", 0) == 0) port_seen = true;
    EXPECT_TRUE(port_seen);
    // Closed by hand and then cleared, so that neither the next round nor TearDown meets a socket
    // that is already closed.
    CancelAndCloseSocket(ActiveSession(), s);
    ActiveSession().conn.ctrl_skt = kNoSocket;
    ExpectClean();
  }
}

TEST_F(DataChannel, ActiveConnectionFromAnotherAddressIsRefused) {
  server_->Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("200 ok");
  server_->Expect("RETR g").Reply("150 go").Then([](ScriptedFtpServer::Session& s) {
    // Someone other than the server (127.0.0.2 is still this machine) takes the data port.
    unsigned h1, h2, h3, h4, p1, p2;
    // The step reads the address and port from the client's own PORT command, so it reaches the
    // listener that was opened for the server.
    std::sscanf(s.last_port_args.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // PORT gives the port as two bytes, high one first: 4,210 means 4 * 256 + 210 = 1234.
    to.sin_port = htons(static_cast<std::uint16_t>(p1 * 256 + p2));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    // The client may have closed the connection by now, so the result is not looked at, and
    // MSG_NOSIGNAL turns a SIGPIPE into a plain error.
    if (ok) ::send(fd, "intruder", 8, MSG_NOSIGNAL);
    // Handed to the session so that the connection stays open when this step returns.
    s.data_fd = fd;
    return ok;
  });
  // The server's own connection never came: it says so, and that reply is read.
  server_->Reply("425 Can't open data connection.").Stall();
  Socket s = Connect();
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR g", Local("g"), 'I').ok());
  EXPECT_EQ(ActiveSession().conn.reply_code, 425);
  EXPECT_TRUE(LogHas("data connection from 127.0.0.2 refused: not the server"));
  // The bytes sent from the other address must not have created a local file.
  EXPECT_FALSE(fs::exists(Local("g")));
  ExpectClean();
}

TEST_F(DataChannel, AutomaticModeFollowsTheExtension) {
  g_program.settings.amode = 1;
  g_program.settings.ext_path = (dir_ / "no-such.ext").string();
  // Comes after the path is set, because the path is what it loads from.
  LoadExtensionList(g_program.settings.ext_path);  // no file: ".TXT" only
  g_program.profile.passive = 1;
  // notes.txt goes in ASCII (the connection's TYPE A: nothing sent), a.zip in binary.
  server_->Expect("PASV").ReplyPassive().Expect("RETR notes.txt").Reply("150 go").DataAccept();
  // Both files carry CR LF, so the local copies show which mode was used: the text file ends up
  // with LF alone, the archive keeps its bytes.
  server_->DataSend("a\r\nb\r\n").DataClose().Reply("226 done");
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  server_->Expect("RETR a.zip").Reply("150 go").DataAccept().DataSend("z\r\n").DataClose();
  server_->Reply("226 done");
  Socket s = Connect();
  // The mode passed here is the opposite of the one expected, and so is the one for a.zip below,
  // so the result can only come from the extension.
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR notes.txt", Local("notes.txt"), 'I').ok());
  EXPECT_EQ(g_program.shown_mode, 'A');
  EXPECT_EQ(testfiles::ReadBytes(Local("notes.txt")), "a\nb\n");
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR a.zip", Local("a.zip"), 'A').ok());
  EXPECT_EQ(g_program.shown_mode, 'I');
  EXPECT_EQ(testfiles::ReadBytes(Local("a.zip")), "z\r\n");
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  ExpectClean();
}

TEST_F(DataChannel, KnetRetriesA550WithTheQuotedName) {
  g_program.profile.host_type = 6024;
  server_->Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("200 ok");
  // The script has a single PORT before both RETRs, so the retry has to use the listener already
  // open and not announce a new one.
  server_->Expect("RETR A.B").Reply("550 not found").Expect("RETR 'A.B'").Reply("150 go");
  server_->ActiveConnect().DataSend("mvs").DataClose().Reply("226 done");
  Socket s = Connect();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR A.B", Local("ab"), 'I').ok());
  EXPECT_EQ(testfiles::ReadBytes(Local("ab")), "mvs");
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  ExpectClean();
}

// Spartacus KNET pads names with blanks; the local name and the RETR both use the name with
// the runs of blanks made single.
TEST_F(DataChannel, SpartacusKnetRetrSendsTheNormalisedName) {
  g_program.profile.host_type = 6029;
  g_program.profile.passive = 1;
  g_program.UseIniFile((dir_ / "KORVEL.INI").string());
  window_.state().local_folder = dir_.string();  // the folder the local pane shows
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  // Takes any name, so a wrong one still completes and shows up in the comparison with the
  // received commands.
  server_->ExpectPrefix("RETR ").Reply("150 go").DataAccept().DataSend("knet").DataClose();
  server_->Reply("226 done");
  Connect();
  // Blanks at both ends go, the tab included, and the three in the middle become one, which gives
  // "MY DATA.SET".
  EXPECT_TRUE(ReceiveAsThePane("  MY   DATA.SET \t"));
  EXPECT_EQ(testfiles::ReadBytes(Local("MY DATA.SET")), "knet");
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  const auto got = server_->received();
  EXPECT_NE(std::find(got.begin(), got.end(), "RETR MY DATA.SET"), got.end());
  ExpectClean();
}

// The mode the user chose reaches the transfer: a profile's MODE when it is loaded, the session
// options' buttons when saved. ASCII needs no TYPE on a new connection and turns CR LF into LF.
TEST_F(DataChannel, TheChosenTransferModeReachesTheTransfer) {
  g_program.UseIniFile((dir_ / "KORVEL.INI").string());
  // Returns a function and does not open the dialog yet: the choice has to be made inside the
  // loop, after the row's profile has been reset.
  const auto options = [](int button) {
    return [button] {
      plat::ScriptedAnswer a;
      a.expect = "DLG_SES_OPTIONS";
      for (int id : {sesopt_ids::kModeAscii, sesopt_ids::kModeBinary, sesopt_ids::kModeL8,
                     sesopt_ids::kModeAuto})
        a.checks.push_back({id, id == button ? 1 : 0});
      a.press = sesopt_ids::kSave;
      // Queued before the dialog is run, since that call does not return until the dialog has been
      // answered.
      plat::script_push(a);
      RunSessionOptionsDialog(plat::kNoWindow);
    };
  };
  // Also put off until the row runs. It rewrites the INI file each time, so a MODE from the row
  // before cannot remain.
  const auto profile = [](const char* mode) {
    return [mode] {
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the profile is loaded from it.
      std::ofstream(g_program.settings.ini_path)
          << "[p]\nHOST=h\n"
          << (*mode ? "MODE=" : "") << mode << (*mode ? "\n" : "");
      g_program.profile.name = "p";
      LoadCurrentProfile(g_program.profile);
      // Set again because loading the profile may have changed it, and the server below answers
      // PASV but has no answer for PORT.
      g_program.profile.passive = 1;
    };
  };
  struct Row {
    const char* name;
    std::function<void()> choose;
    const char* type;  // the TYPE sent, "" for none
    const char* local;
  } rows[] = {
      {"profile without MODE", profile(""), "TYPE I", "a\r\nb\r\n"},
      {"profile MODE 65", profile("65"), "", "a\nb\n"},
      {"profile MODE 76", profile("76"), "TYPE L 8", "a\r\nb\r\n"},
      {"options ASCII", options(sesopt_ids::kModeAscii), "", "a\nb\n"},
      {"options L8", options(sesopt_ids::kModeL8), "TYPE L 8", "a\r\nb\r\n"},
      {"options Binary", options(sesopt_ids::kModeBinary), "TYPE I", "a\r\nb\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // TYPE is sent only when the mode changes, so a transfer state kept from the row before could
    // hide or add one.
    ActiveSession().transfer = TransferState{};
    ResetSession();
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    // Whatever TYPE comes is accepted, so a wrong mode shows in what was received.
    ScriptedFtpServer server;
    // Answers by command and not in a fixed order. Anything other than TYPE or PASV is taken as
    // the RETR: it gets the same six bytes in each row and ends the step.
    server.Reply("220 scripted").Then([](ScriptedFtpServer::Session& ss) {
      for (std::string line; ss.ReadCommand(line, 5000);) {
        if (line.rfind("TYPE ", 0) == 0) {
          if (!ss.Send("200 ok\r\n")) return false;
        } else if (line == "PASV") {
          std::string reply;
          if (!ss.PassiveListen(reply) || !ss.Send(reply + "\r\n")) return false;
        } else {
          if (!ss.Send("150 go\r\n") || !ss.DataAccept(5000) || !ss.DataSend("a\r\nb\r\n"))
            return false;
          ss.DataClose();
          return ss.Send("226 done\r\n");
        }
      }
      // Reached when no further command arrives within five seconds, before a RETR was seen.
      return false;
    });
    // Has to follow the profile's reset above, which would wipe the choice, and come before the
    // transfer that uses it.
    r.choose();
    server.Start();
    Socket s = ConnectActive("127.0.0.1", server.port(), "tcp");
    ASSERT_NE(s, kNoSocket);
    // The greeting must be read off first, or it would be taken for the reply to the first
    // command.
    ASSERT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
    ActiveSession().conn.ctrl_skt = s;
    ActiveSession().conn.connected = 1;
    window_.state().local_folder = dir_.string();  // the folder the local pane shows
    EXPECT_TRUE(ReceiveAsThePane("f"));
    EXPECT_EQ(testfiles::ReadBytes(Local("f")), r.local);
    EXPECT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.failure(), "");
    std::vector<std::string> want = {"PASV", "RETR f"};
    // The whole sequence is compared, so an unneeded TYPE fails as well as a missing one: MODE 76
    // gives TYPE L 8, PASV, RETR f, while MODE 65 gives just the last two.
    if (*r.type) want.insert(want.begin(), r.type);
    EXPECT_EQ(server.received(), want);
    ActiveSession().conn.ctrl_skt = CancelAndCloseSocket(ActiveSession(), s);
    // Removed so that a later row whose transfer fails cannot pass on this row's bytes.
    fs::remove(Local("f"));
  }
}

// An ASCII send counts network bytes (LF goes out as CR LF), so the size the progress measures
// against is counted the same way: the bar ends at 100%, not beyond.
TEST_F(DataChannel, AsciiSendsMeasureTheExpectedSizeInNetworkBytes) {
  struct Row {
    char mode;
    const char* network;
    // The local file has 7 bytes. In ASCII its two bare LFs each gain a CR, which makes 9, while
    // the CR LF already there is not doubled; in binary it stays at 7.
    unsigned size;  // in the status text, which gives the bar its 100%
  } rows[] = {{'A', "a\r\nb\r\n\r\nc", 9}, {'I', "a\nb\r\n\nc", 7}};
  std::ofstream(dir_ / "up.txt", std::ios::binary) << "a\nb\r\n\nc";
  g_program.profile.passive = 1;
  server_->Expect("PASV").ReplyPassive().Expect("STOR a.txt").Reply("150 go").DataAccept();
  server_->DataReceiveAll().Reply("226 stored");
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive().Expect("STOR i.txt");
  server_->Reply("150 go").DataAccept().DataReceiveAll().Reply("226 stored");
  Socket s = Connect();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    // Cleared so that the "Transmitted" line found below belongs to this row.
    g_program.log = MessageLog{};
    const std::string command = r.mode == 'A' ? "STOR a.txt" : "STOR i.txt";
    EXPECT_TRUE(SendFile(ActiveSession(), command, Local("up.txt"), r.mode).ok());
    const std::string size = "(" + std::to_string(r.size) + " bytes)";
    EXPECT_NE(Progress().status.find(size), std::string::npos) << Progress().status;
    EXPECT_TRUE(LogHas("Transmitted " + std::to_string(r.size) + " bytes")) << r.mode;
  }
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  // The server collects the data of both uploads in one string, 9 bytes and then 7, in the order
  // of the rows.
  EXPECT_EQ(server_->data_received(), std::string(rows[0].network) + rows[1].network);
  ExpectClean();
}

TEST_F(DataChannel, StouFallsBackToStorOn500) {
  g_program.settings.stou = 1;
  g_program.profile.passive = 1;
  std::ofstream(dir_ / "up.txt") << "payload";
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  // The caller asks for STOR and the setting turns it into STOU. After the 500 the plain STOR
  // follows on the same passive connection, as the script has one PASV for both.
  server_->Expect("STOU a.b").Reply("500 no STOU").Expect("STOR a.b").Reply("150 go");
  server_->DataAccept().DataReceiveAll().Reply("226 stored");
  Socket s = Connect();
  EXPECT_TRUE(SendFile(ActiveSession(), "STOR a.b", Local("up.txt"), 'I').ok());
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  EXPECT_EQ(server_->data_received(), "payload");
  ExpectClean();
}

TEST_F(DataChannel, RefusedPortLeavesNoListener) {
  // The script stops at the refused PORT, so no RETR may follow. The client is already listening
  // when it sends PORT, so the refusal path has to close that socket itself.
  server_->Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("500 no");
  Socket s = Connect();
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR c", Local("c"), 'I').ok());
  EXPECT_TRUE(LogHas("port cmd failed."));
  EXPECT_FALSE(fs::exists(Local("c")));
  ExpectClean();
}

TEST_F(DataChannel, ServerClosingEarlyKeepsThePartAndReportsTheReply) {
  g_program.profile.passive = 1;
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  // The reply promises 5000 bytes and 1000 come, so the end of the data connection must not pass
  // for a complete file.
  server_->Expect("RETR d").Reply("150 Opening data connection for d (5000 bytes)");
  server_->DataAccept()
      .DataSend(std::string(1000, 'x'))
      .DataClose()
      .Reply("426 Connection closed; transfer aborted.");
  Socket s = Connect();
  const Result received = RecvFile(ActiveSession(), "RETR d", Local("d"), 'I');
  EXPECT_EQ(received.kind(), ResultKind::kServerReply) << received.Message();
  // The server's own reason is what the caller gets, not a general failure of the data connection.
  EXPECT_EQ(received.reply_code(), 426);
  EXPECT_FALSE(fs::exists(Local("d")));
  // Data is collected under the ".part" name, so a file under its final name is a finished one and
  // the broken part stays beside it.
  EXPECT_EQ(testfiles::ReadBytes(Local("d.part")), std::string(1000, 'x'));
  EXPECT_TRUE(LogHas("Received 1000 bytes in"));
  ExpectClean();
}

TEST_F(DataChannel, StalledDataConnectionEndsAtTheTimeOut) {
  g_program.profile.passive = 1;
  g_program.profile.timeout = 1;
  server_->Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  // Four bytes arrive and then the connection stays open in silence, so neither data nor a close
  // can end the client's wait.
  server_->Expect("RETR e").Reply("150 go").DataAccept().DataSend("some").DataStall().Reply(
      "426 aborted");
  Socket s = Connect();
  // The time-out passes on the test's clock: 100 ms for each slice the client waits.
  ftptest::ManualClock clock(std::chrono::milliseconds(100));
  const Result received = RecvFile(ActiveSession(), "RETR e", Local("e"), 'I');
  EXPECT_EQ(received.kind(), ResultKind::kTimedOut) << received.Message();
  // With a time-out of 1 s and 100 ms a slice, about ten waits are expected. The lower bound shows
  // the client did not give up early, the upper one that the wait did not run on far past its
  // limit.
  EXPECT_GE(clock.Elapsed(), std::chrono::milliseconds(1000));
  EXPECT_LT(clock.Elapsed(), std::chrono::milliseconds(5000));
  EXPECT_TRUE(LogHas("Timer cancelled blocking call"));
  EXPECT_TRUE(LogHas("transfer failed"));
  EXPECT_FALSE(fs::exists(Local("e")));
  EXPECT_EQ(testfiles::ReadBytes(Local("e.part")), "some");
  ExpectClean();
}

}  // namespace
