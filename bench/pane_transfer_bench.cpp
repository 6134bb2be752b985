// Many small files from the panes: the real main window (offscreen) connects to an FTP server,
// selects every file of a folder in the remote pane and presses "<--" (recv), or in the local
// pane and presses "-->" (send). `lftp mirror` and curl with every URL in one command move the
// same files in the same run, interleaved with KORVEL; medians of the runs.
//
//   QT_QPA_PLATFORM=offscreen build/bench/pane_transfer_bench recv|send [files] [runs] [options]
//     --only-korvel              no peers (for a profiler)
//     --server HOST:PORT:ROOT    a server already running (ROOT: its local user's folder on
//                                this machine), instead of a vsftpd started on 127.0.0.1
//     --hash 0|1                 the progress dialog setting (default 1, the program's default)
//     --login USER:PASSWORD      the account on that server (default: the tests' user)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"
#include "support/real_ftp_servers.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFileBytes = 4096;
constexpr int kHostField = 106, kUserField = 108, kPasswordField = 109;  // DLG_HOST

// The window's commands finish on its connection: the event loop runs until it is idle. The
// last `done` is an event that wakes the wait, so the wait need not poll (a 1 ms poll would
// add its own CPU to the program's figure).
bool WaitForConnection(plat::Hwnd main, int timeout_s = 600) {
  const auto until = Clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    WindowConnection* connection = ConnectionOf(main);
    if (connection == nullptr || connection->Idle()) break;
    if (Clock::now() > until) return false;
    plat::wait_events(100);
  }
  plat::pump_events();
  return true;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds user and system time, whole seconds and microseconds apart: 1 s 200,000 us plus 0 s 300,000
// us gives 1.5.
double CpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// An empty set gives 0 instead of reading past the end. For an even count the upper middle value
// is taken.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Numbers are padded to five digits, as in f00001.dat. The range given to curl in main spells out
// the same pattern, so the two must change together.
std::string FileName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "f%05d.dat", i);
  return buf;
}

void MakeFiles(const fs::path& dir, int files) {
  fs::create_directories(dir);
  std::string data(kFileBytes, '\0');
  for (int i = 1; i <= files; ++i) {
    // The alphabet is shifted by the file number, so neighbouring files differ: file 1 starts with
    // 'b', file 2 with 'c'.
    for (int k = 0; k < kFileBytes; ++k) data[k] = static_cast<char>('a' + (i + k) % 26);
    std::ofstream(dir / FileName(i), std::ios::binary) << data;
  }
}

// A failed change of owner is reported and the run goes on; it usually needs root rights.
void GiveTo(const fs::path& p, uid_t uid, gid_t gid) {
  if (::chown(p.c_str(), uid, gid) != 0) std::perror("chown");
}

// How many files of the right size `dir` holds.
int CountComplete(const fs::path& dir, int files) {
  int n = 0;
  for (int i = 1; i <= files; ++i) {
    std::error_code ec;
    // With an error code, file_size doesn't throw for a missing file but returns the largest
    // value, which can't equal 4096, so the file is just not counted.
    if (fs::file_size(dir / FileName(i), ec) == static_cast<std::uintmax_t>(kFileBytes)) ++n;
  }
  return n;
}

// Runs a peer with its output in `log`; the wall time in seconds, negative when it failed.
// `cpu`: the peer's own user + system time (not the server's).
double RunPeer(const std::vector<std::string>& argv, const std::string& log, double& cpu) {
  // The clock starts before the fork, so the wall time includes starting the program as well as
  // its transfers.
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened for appending, so the output of both peers over all runs collects in one log, which
    // main quotes when files are missing.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // execvp wants a list of pointers ended by a null one. The pointers refer to the strings in
    // argv, which stay alive until the exec.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  const double s = SecondsSince(start);
  // wait4 reports the usage of the child it waited for, so neither this process nor the server is
  // counted.
  cpu = CpuSeconds(used);
  // A failure keeps its duration with a minus sign, so the caller can still use the absolute
  // value. A program that could not be started exits with 127 and ends up here too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -s;
}

struct Setup {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  fs::path root;  // the local user's folder as this machine sees it
  std::string user = ftptest::kLocalUser;
  std::string password = ftptest::kLocalPassword;
  // Owner of the root folder, filled in by main; files and target folders made there are handed to
  // this user.
  uid_t uid = 0;
  gid_t gid = 0;
};

class Korvel {
 public:
  explicit Korvel(const Setup& s, const fs::path& work) : s_(s) {
    fs::create_directories(work / "config");
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    // The transfer log stays on, as by default, but outside the folders being moved.
    std::ofstream(work / "KORVEL.INI")
        << "[_config_]\nlogfile=" << (work / "KORVEL.LOG").string() << "\n";
    g_program.settings = ProgramSettings{};
    g_program.UseIniFile((work / "KORVEL.INI").string());  // the profiles' store too
    g_program.settings.autosave = 0;
  }

  // Press to end, seconds; connecting is timed on its own.
  // `cpu_s`: this process's user + system time from the press to the end (not the server's).
  double Run(bool recv, const fs::path& local_dir, const fs::path& remote_dir, int files,
             double& connect_s, double& cpu_s) {
    g_program.profile = SessionProfile{};
    g_program.profile.name = "bench";
    g_program.profile.host = s_.host;
    g_program.profile.port = s_.port;
    g_program.profile.user = s_.user;
    g_program.profile.password = s_.password;
    g_program.profile.remote_dir = remote_dir.string();
    g_program.profile.local_dir = local_dir.string();
    g_program.profile.passive = 1;
    g_program.profile.timeout = 30;
    static_cast<void>(SaveProfile(g_program.store, g_program.profile));
    if (main_ == plat::kNoWindow) {
      main_ = CreateMainWindow(10, 10, 800, 560);
      plat::show_window(main_, plat::ShowCmd::Normal);
      plat::pump_events();
    }
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.texts = {{kHostField, s_.host}, {kUserField, s_.user}, {kPasswordField, s_.password}};
    plat::script_push(a);
    auto start = Clock::now();
    plat::simulate_click(plat::item(main_, ids::kConnect));
    WaitForConnection(main_);
    connect_s = SecondsSince(start);
    if (!WindowConnected(GuiWindows().Find(main_))) {
      std::fprintf(stderr, "korvel did not connect\n");
      return -1;
    }
    const plat::Hwnd list = plat::item(main_, recv ? ids::kRemoteFileList : ids::kLocalFileList);
    plat::list_set_sel(list, -1, true);
    plat::send_command(main_, recv ? ids::kRemoteFileList : ids::kLocalFileList,
                       plat::kListSelChange);
    const int selected = static_cast<int>(plat::list_selection(list).size());
    if (selected != files) std::fprintf(stderr, "korvel: %d files selected\n", selected);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    start = Clock::now();
    plat::simulate_click(plat::item(main_, recv ? ids::kRecvFiles : ids::kSendFiles));
    WaitForConnection(main_);
    const double took = SecondsSince(start);
    ::getrusage(RUSAGE_SELF, &after);
    cpu_s = CpuSeconds(after) - CpuSeconds(before);
    plat::simulate_click(plat::item(main_, ids::kConnect));  // disconnect
    WaitForConnection(main_);
    return took;
  }

 private:
  // Held by reference, so the Setup has to outlive this object.
  const Setup& s_;
  plat::Hwnd main_ = plat::kNoWindow;
};

// curl's paths are relative to the logon folder, which is the root.
std::string Url(const Setup& s, const fs::path& remote) {
  return "ftp://" + s.host + ":" + std::to_string(s.port) + "/" +
         remote.lexically_relative(s.root).string() + "/";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "recv") != 0 && std::strcmp(argv[1], "send") != 0)) {
    std::fprintf(stderr,
                 "usage: %s recv|send [files] [runs] [--only-korvel] "
                 "[--server HOST:PORT:ROOT] [--hash 0|1]\n",
                 argv[0]);
    return 2;
  }
  const bool recv = std::strcmp(argv[1], "recv") == 0;
  int files = 2000, runs = 5, hash = 1;
  bool peers = true;
  std::string server_arg, login_arg;
  // Arguments that aren't options count by position, wherever they stand: "recv 500 --hash 0 3"
  // means 500 files, hash 0 and 3 runs.
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--only-korvel") {
      peers = false;
    } else if (a == "--server" && i + 1 < argc) {
      server_arg = argv[++i];
    } else if (a == "--login" && i + 1 < argc) {
      login_arg = argv[++i];
    } else if (a == "--hash" && i + 1 < argc) {
      hash = std::atoi(argv[++i]);
    } else if (positional++ == 0) {
      files = std::atoi(a.c_str());
    } else {
      runs = std::atoi(a.c_str());
    }
  }
  plat::init_app(argc, argv);

  Setup setup;
  // Declared at this level so that a server started here lives until main returns, after the last
  // transfer and the cleanup.
  std::unique_ptr<ftptest::RealFtpServer> server;
  if (server_arg.empty()) {
    server = std::make_unique<ftptest::RealFtpServer>(ftptest::RealFtpServer::Kind::Vsftpd);
    std::string error;
    if (!server->Start(error)) {
      std::fprintf(stderr, "vsftpd: %s\n", error.c_str());
      return 1;
    }
    setup.port = server->port();
    setup.root = server->local_root();
  } else {
    // Splits at the first two colons: "localhost:2121:/srv/ftp" has them at 9 and 14, giving the
    // host, port 2121 and root /srv/ftp.
    const std::size_t a = server_arg.find(':'), b = server_arg.find(':', a + 1);
    setup.host = server_arg.substr(0, a);
    setup.port = static_cast<std::uint16_t>(std::atoi(server_arg.substr(a + 1, b - a - 1).c_str()));
    setup.root = server_arg.substr(b + 1);
  }
  // Without a colon the default account stays. The split is at the first one, so a password may
  // contain more.
  if (const std::size_t colon = login_arg.find(':'); colon != std::string::npos) {
    setup.user = login_arg.substr(0, colon);
    setup.password = login_arg.substr(colon + 1);
  }
  struct stat st {};
  if (::stat(setup.root.c_str(), &st) == 0) {
    setup.uid = st.st_uid;
    setup.gid = st.st_gid;
  }

  char tmpl[] = "/tmp/korvel-pane-bench-XXXXXX";
  // mkdtemp writes the unique name over the X's, which is why tmpl is a writable array and not a
  // literal.
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path work = tmpl;
  ::chmod(work.c_str(), 0755);
  // The source lies on the side the files leave from: under the server's root for recv, in the
  // work folder for send.
  const fs::path source = recv ? setup.root / "source" : work / "source";
  MakeFiles(source, files);
  if (recv) {
    GiveTo(source, setup.uid, setup.gid);
    for (int i = 1; i <= files; ++i) GiveTo(source / FileName(i), setup.uid, setup.gid);
  }
  g_program.settings.hash = static_cast<std::int16_t>(hash);
  Korvel korvel(setup, work);
  // Has to come after the constructor, which resets the settings.
  g_program.settings.hash = static_cast<std::int16_t>(hash);

  std::vector<double> k_s, k_connect, lftp_s, curl_s;
  std::vector<double> k_cpu, lftp_cpu, curl_cpu;     // the client's own CPU seconds, per run
  std::vector<double> k_rate, lftp_rate, curl_rate;  // files moved per second, per run
  bool complete = true;
  const std::string log = (work / "peers.log").string();
  for (int r = 0; r < runs; ++r) {
    // A fresh target folder per client and run: nothing is overwritten or skipped.
    auto target = [&](const char* who) {
      fs::path dir = (recv ? work : setup.root) / (std::string(who) + "-" + std::to_string(r));
      fs::create_directories(dir);
      if (!recv) GiveTo(dir, setup.uid, setup.gid);
      return dir;
    };
    {
      const fs::path dir = target("korvel");
      double connect_s = 0, cpu = 0;
      // Run takes the local folder first and the remote one second, so source and target change
      // places with the direction.
      const double s = recv ? korvel.Run(true, dir, source, files, connect_s, cpu)
                            : korvel.Run(false, source, dir, files, connect_s, cpu);
      // Success is judged by the files found on disk, for all three clients alike, not by what a
      // client reports.
      const int got = CountComplete(dir, files);
      std::printf("run %d korvel: %.3f s (connect %.3f s, cpu %.3f s), %d/%d files\n", r + 1, s,
                  connect_s, cpu, got, files);
      k_cpu.push_back(cpu);
      if (got != files) {
        complete = false;
        for (const std::string& line : g_program.log.lines)
          if (!line.empty()) std::printf("  log: %s\n", line.c_str());
      }
      k_s.push_back(s);
      k_rate.push_back(got / s);
      k_connect.push_back(connect_s);
    }
    if (!peers) continue;
    {
      const fs::path dir = target("lftp");
      double cpu = 0;
      // Plain mirror downloads and -R uploads; in both cases the source is named first.
      const std::string mirror = recv ? "mirror " + source.string() + " " + dir.string()
                                      : "mirror -R " + source.string() + " " + dir.string();
      const double s = RunPeer(
          {"lftp", "-u", setup.user + "," + setup.password, "-p", std::to_string(setup.port), "-e",
           "set ftp:passive-mode on; set net:max-retries 1; " + mirror + "; quit", setup.host},
          log, cpu);
      // An upload may land in the target itself or in a "source" folder inside it. Both places are
      // counted, and a missing one adds 0.
      const int got = CountComplete(recv ? dir : dir / source.filename(), files) +
                      (recv ? 0 : CountComplete(dir, files));
      std::printf("run %d lftp:   %.3f s (cpu %.3f s), %d/%d files\n", r + 1, s, cpu, got, files);
      lftp_cpu.push_back(cpu);
      if (got != files) complete = false;
      // A failed peer returns a negative time; its size is still the time spent.
      lftp_s.push_back(std::abs(s));
      lftp_rate.push_back(got / std::abs(s));
    }
    {
      const fs::path dir = target("curl");
      std::vector<std::string> args = {"curl",       "-s", "-S",
                                       "--ftp-pasv", "-u", setup.user + ":" + setup.password};
      if (recv) {
        char range[64];
        // curl expands the range itself, keeping the zeros: for 2,000 files f[00001-02000].dat. In
        // the output name #1 stands for the current number, so the local names match FileName.
        std::snprintf(range, sizeof range, "f[%05d-%05d].dat", 1, files);
        args.push_back(Url(setup, source) + range);
        args.push_back("-o");
        args.push_back((dir / "f#1.dat").string());
      } else {
        // All names go into one {a,b,c} argument, so a single curl process uploads them and can
        // keep its connection.
        std::string names = "{";
        for (int i = 1; i <= files; ++i) {
          if (i > 1) names += ",";
          names += (source / FileName(i)).string();
        }
        names += "}";
        args.push_back("-T");
        args.push_back(names);
        args.push_back(Url(setup, dir));
      }
      double cpu = 0;
      const double s = RunPeer(args, log, cpu);
      const int got = CountComplete(dir, files);
      std::printf("run %d curl:   %.3f s (cpu %.3f s), %d/%d files\n", r + 1, s, cpu, got, files);
      curl_cpu.push_back(cpu);
      if (got != files) complete = false;
      curl_s.push_back(std::abs(s));
      curl_rate.push_back(got / std::abs(s));
    }
    std::fflush(stdout);
  }

  std::printf("\n%s of %d files of %d bytes, medians of %d runs (files/s counts files moved):\n",
              recv ? "receive" : "send", files, kFileBytes, runs);
  std::printf("| client | seconds | files/s | client CPU s |\n|---|---|---|---|\n");
  std::printf("| korvel (press to end; connect %.3f s more) | %.3f | %.0f | %.3f |\n",
              Median(k_connect), Median(k_s), Median(k_rate), Median(k_cpu));
  if (peers) {
    std::printf("| lftp mirror%s | %.3f | %.0f | %.3f |\n", recv ? "" : " -R", Median(lftp_s),
                Median(lftp_rate), Median(lftp_cpu));
    std::printf("| curl, all URLs in one command | %.3f | %.0f | %.3f |\n", Median(curl_s),
                Median(curl_rate), Median(curl_cpu));
    // Compares with whichever peer has the higher median rate: 300 files/s against 200 and 150
    // gives 1.50.
    const double faster = std::max(Median(lftp_rate), Median(curl_rate));
    std::printf("korvel files/s / faster peer's: %.2f\n", Median(k_rate) / faster);
  }
  if (!complete) {
    std::printf("WARNING: some run did not move every file; the peers said:\n");
    std::ifstream in(log);
    std::string line;
    for (int n = 0; n < 20 && std::getline(in, line); ++n) std::printf("  %s\n", line.c_str());
  }
  std::error_code ec;
  // The error code overload keeps a failed cleanup from throwing and hiding the result.
  fs::remove_all(work, ec);
  // For recv the source was made under the server's root, so removing the work folder doesn't
  // cover it.
  if (recv) fs::remove_all(source, ec);
  // For send the targets are under the server's root instead. Folders never made, as with
  // --only-korvel, are no error to remove_all.
  for (int r = 0; r < runs && !recv; ++r)
    for (const char* who : {"korvel", "lftp", "curl"})
      fs::remove_all(setup.root / (std::string(who) + "-" + std::to_string(r)), ec);
  return complete ? 0 : 1;
}
