// A scripted FTP server on 127.0.0.1 (or ::1) for protocol tests. It listens on an ephemeral port
// and, on its own thread, plays a script of steps against each accepted control connection: exact
// reply bytes (several lines per packet, one line split over packets with pauses), expected
// commands (recorded in the order received), a close in the middle of a reply, or silence.
//
// The script is a list of steps; each is a function on the Session, so tests (and the data
// connection helpers below) can add their own. A step returning false ends the script: the
// failure text says why, and the connection is closed.
//
// A command the script does not expect (another one than an Expect names, or any command once
// the script has ended) is answered at once with "500 not in the script", ends the script and is
// a failure: the client never waits out a time-out for an answer the script does not have, and
// the test fails when the server stops (Stop() or the destructor) with the failure as message.
// QUIT after the end of the script is answered "221 Goodbye" and closes the connection.
//
// Data channel: PassiveListen() opens a listener and answers "227 ... (127,0,0,1,p1,p2)";
// DataAccept() takes the client's connection on it; ActiveConnect() connects to the address of
// the last PORT or EPRT command received; ReplyExtendedPassive() answers "229 ... (|||port|)".
// DataSend / DataSendSlowly / DataReceiveAll / DataClose /
// DataStall then act on the data connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftptest {

class ManualClock;

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
std::uint16_t UnusedLocalPort();

class ScriptedFtpServer {
 public:
  class Session;
  using Step = std::function<bool(Session&)>;

  // Everything a step may do. Lives on the server thread for one control connection.
  class Session {
   public:
    // Sends bytes in one send() call.
    bool Send(const std::string& bytes);
    // Reads one command line (up to LF, CR LF removed) within timeout_ms; false on close,
    // error or time-out. The line is recorded in the server's received list.
    bool ReadCommand(std::string& line, int timeout_ms);
    // One command line already received (recorded as ReadCommand records it); false when none.
    bool TakeLine(std::string& line);
    // Waits up to timeout_ms for bytes on the control connection and keeps them: 1 some came,
    // 0 none in time, -1 closed, failed or stopping.
    int ReceiveSome(int timeout_ms);
    // Waits ms, returning early (false) when the server is being stopped. On the test's clock
    // (UseClock) the pause moves that clock on by ms and takes a millisecond of real time.
    bool Sleep(int ms);
    // Closes the control connection.
    void Close();
    // Data channel.
    bool PassiveListen(std::string& reply_line);          // fills "227 Entering Passive Mode (...)"
    bool ExtendedPassiveListen(std::string& reply_line);  // "229 ... (|||port|)"
    bool DataAccept(int timeout_ms);
    bool ActiveConnect();  // to the port of the last PORT or EPRT command
    bool DataSend(const std::string& bytes);
    bool DataReceiveAll(std::string& out, int timeout_ms);  // until the client closes
    void DataClose();
    bool Stopping() const;
    void Fail(const std::string& why);
    // Answers a command the script does not expect and records it as the failure.
    void Unexpected(const std::string& why);

    int ctrl_fd = -1;
    int data_fd = -1;
    int pasv_listen_fd = -1;
    std::string last_port_args;  // "h1,h2,h3,h4,p1,p2" of the last PORT received
    std::string last_eprt_args;  // "|2|::1|port|" of the last EPRT received (newer than PORT)
    std::string read_buffer;
    ScriptedFtpServer* server = nullptr;
  };

  // Listens on ::1 instead of 127.0.0.1 when ipv6 is set.
  explicit ScriptedFtpServer(bool ipv6 = false);
  ~ScriptedFtpServer();
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  std::uint16_t port() const { return port_; }
  const char* host() const { return ipv6_ ? "::1" : "127.0.0.1"; }
  bool ipv6() const { return ipv6_; }

  // Script building (before Start).
  ScriptedFtpServer& Then(Step step);
  ScriptedFtpServer& Send(std::string bytes);         // one packet, bytes as given
  ScriptedFtpServer& Reply(const std::string& line);  // line + CR LF in one packet
  ScriptedFtpServer& Pause(int ms);
  ScriptedFtpServer& Expect(std::string command);       // exact command line (no CR LF)
  ScriptedFtpServer& ExpectPrefix(std::string prefix);  // a command beginning with prefix
  ScriptedFtpServer& ExpectAny();                       // any one command
  // ABOR after whatever of the Telnet interrupt and synch (IAC IP IAC DM) came inline.
  ScriptedFtpServer& ExpectAbort();
  ScriptedFtpServer& Close();           // close the control connection
  ScriptedFtpServer& Reset();           // abort it: RST, no orderly close
  ScriptedFtpServer& Stall();           // say nothing until the client closes
  ScriptedFtpServer& NextConnection();  // close, then accept the next one
  // Data connection steps.
  ScriptedFtpServer& ReplyPassive();          // listen and send the 227 line
  ScriptedFtpServer& ReplyExtendedPassive();  // listen and send the 229 line
  ScriptedFtpServer& DataAccept();
  ScriptedFtpServer& ActiveConnect();
  ScriptedFtpServer& DataSend(std::string bytes);
  ScriptedFtpServer& DataReceiveAll();  // kept in data_received()
  ScriptedFtpServer& DataClose();
  ScriptedFtpServer& DataStall();  // keep the data connection silent

  // Runs the script on the server thread (accepts the first connection when it comes).
  void Start();
  // Waits until the script has ended; false on time-out.
  bool WaitDone(int timeout_ms);
  // Waits until the server has let the connection go: the script ended and the client closed
  // (every command sent before the close read and answered), or the script closed it; false on
  // time-out. What received() holds then is all the client sent.
  bool WaitClosed(int timeout_ms);
  // Stops the thread and closes everything (the destructor does this too); a failure of the
  // script is then reported to the running test, once.
  void Stop();

  std::vector<std::string> received() const;  // command lines in order
  std::string raw_received() const;           // every byte the client sent on control
  std::string data_received() const;
  std::string failure() const;  // empty when every step passed
  int connections() const { return connections_.load(); }
  bool done() const { return done_.load(); }

  // The script's pauses (Pause, and Sleep in steps of its own) pass on the test's clock instead
  // of in real time: a server that trickles a line every 200 ms does so in the client's time.
  // Before Start; the clock must outlive the server.
  void UseClock(ManualClock& clock) { clock_ = &clock; }

  // Default wait for a command or a data connection.
  int command_timeout_ms = 10000;

 private:
  void Run();
  bool AcceptControl(Session& s);
  void Record(const std::string& line);
  void RecordRaw(const char* p, std::size_t n);
  void SetFailure(const std::string& why);
  void AnswerAfterScript(Session& s);

  bool ipv6_ = false;
  ManualClock* clock_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<Step> steps_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> closed_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::string raw_;
  std::string data_received_;
  std::string failure_;
  bool failure_reported_ = false;

  friend class Session;
};

}  // namespace ftptest
