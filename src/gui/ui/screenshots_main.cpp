// korvel-screenshots DIR: writes a PNG of every window and dialog, named after its resource,
// rendered offscreen with the real widgets and the program's own procedures: the Chinese
// interface into DIR, the English one into DIR/en.
//
// Each dialog is opened the way the program opens it; the scripting hook grabs it once it is
// set up and then cancels it. To add a dialog, add one line to kShots.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/app/config_loader.h"
#include "gui/app/gui_host.h"
#include "gui/app/interface_language.h"
#include "gui/dialogs/certificate_dialog.h"
#include "gui/dialogs/progress.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/dialogs/session_options.h"
#include "gui/dialogs/target_exists_dialog.h"
#include "gui/panes/associations.h"
#include "gui/ui/commands.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "gui/ui/options_dialogs.h"
#include "gui/ui/queue_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

// A self-signed certificate whose fingerprint differs from the one trusted before: every row
// of the dialog shows.
CertificateQuestion SampleCertificateQuestion() {
  CertificateQuestion q;
  q.host = "ftp.example.org";
  q.port = 21;
  plat::TlsCertificate& c = q.certificate;
  c.subject = "CN=ftp.example.org, O=Example Trading Co., L=Taipei, C=TW";
  c.issuer = c.subject;
  c.not_before = "2026-01-01 00:00:00 UTC";
  c.not_after = "2027-01-01 00:00:00 UTC";
  c.sha256 =
      "3A:91:0C:7F:E2:54:B8:16:DD:40:9E:27:C3:6B:F1:88:05:AE:72:19:4D:E6:B0:33:5C:8A:F7:21:"
      "9B:64:0E:D2";
  c.verify_error = 18;
  c.reason = "self-signed certificate";
  q.trusted_sha256 =
      "C4:07:5E:A9:12:F3:6D:B0:88:2C:E1:45:9A:7B:03:DF:66:19:B2:E8:40:5D:C7:3F:A1:94:0B:76:"
      "E5:28:D3:5A";
  return q;
}

struct Shot {
  const char* resource;        // template name = file name
  std::function<void()> open;  // opens the dialog modally, as the program does
};

const std::vector<Shot> kShots = {
    {"DLG_INPUT", [] { InputText(0, nullptr, res::Text(res::Str::kPromptNewRemoteDir)); }},
    {"DLG_INPUT_PASSWORD",
     [] { InputPassword(0, nullptr, res::Text(res::Str::kPromptNeedPassword)); }},
    {"DLG_INPUT1",
     [] { InputWithHistory(0, "/pub/linux/kernel", res::Text(res::Str::kPromptRemoteDir)); }},
    {"DLG_ABOUT", [] { ShowAboutBox(plat::kNoWindow); }},
    {"DLG_HOST",
     [] {
       SessionProfile w;
       RunSessionDialog(plat::kNoWindow, w);
     }},
    {"DLG_ADV_CONNECT",
     [] {
       SessionProfile w;
       RunAdvancedConnectDialog(plat::kNoWindow, w);
     }},
    {"DLG_CERTIFICATE", [] { RunCertificateDialog(plat::kNoWindow, SampleCertificateQuestion()); }},
    {"DLG_EXTENSIONS", [] { RunExtensionsDialog(plat::kNoWindow); }},
    {"DLG_SES_OPTIONS", [] { RunSessionOptionsDialog(plat::kNoWindow); }},
    {"DLG_OPTIONS", [] { RunOptionsDialog(plat::kNoWindow); }},
    {"DLG_PROG_OPTIONS", [] { RunProgramOptionsDialog(plat::kNoWindow); }},
    {"DLG_ASSOCIATE", [] { OpenAssociateDialog(plat::kNoWindow); }},
    {"DLG_TARGET_EXISTS",
     [] {
       ExistsQuestion q;
       q.target_path = "/home/user/site/photos/2026-12-24 \xe8\x81\x96\xe8\xaa\x95.jpg";
       q.source = {true, 5242880, true, 1766560000};
       q.target = {true, 1048576, true, 1766400000};
       AskTargetExists(plat::kNoWindow, q);
     }},
};

// The queue window over a queue in the middle of a run: a folder made, files done, running,
// waiting, one failed with its reason, one cancelled.
bool GrabQueueWindow(plat::Hwnd main, const std::string& dir) {
  TransferQueue queue;
  const QueueDirection recv = QueueDirection::kReceive;
  QueueItemId top = queue.AddFolder(recv, "/tmp/site", "/pub/site");
  auto add = [&](const char* name, std::uint64_t size, QueueItemState state, std::uint64_t done,
                 double rate, const char* reason) {
    QueueItemId id = queue.AddFile(recv, std::string("/tmp/site/") + name,
                                   std::string("/pub/site/") + name, size, true, 0, top);
    QueueItem* item = queue.Find(id);
    item->state = state;
    item->bytes_done = done;
    item->rate = rate;
    item->reason = reason;
  };
  queue.Find(top)->state = QueueItemState::kDone;
  add("index.html", 4096, QueueItemState::kDone, 4096, 812000, "");
  add("photos/2026-12-24 \xe8\x81\x96\xe8\xaa\x95.jpg", 5242880, QueueItemState::kRunning, 2359296,
      1572864, "");
  add("video/trailer.mp4", 209715200, QueueItemState::kRunning, 31457280, 2621440, "");
  add("private/notes.txt", 1200, QueueItemState::kFailed, 0, 0, "550 Failed to open file.");
  add("empty.dat", 0, QueueItemState::kWaiting, 0, 0, "");
  add("big.iso", 4831838208ull, QueueItemState::kCancelled, 1073741824, 0, "cancelled");
  queue.AddFile(QueueDirection::kSend, "/home/user/upload/report final.pdf",
                "/incoming/report final.pdf", 734003, true);
  QueueWindow window(queue, nullptr);
  window.Open(main);
  if (window.window() == plat::kNoWindow) return false;
  plat::pump_events();
  bool ok = plat::grab_to_png(window.window(), dir + "/KORVELQUEUE.png");
  window.Close();
  return ok;
}

struct MainShot {
  int layout;
  int bontop;
  int w, h;  // client size
};
const std::vector<MainShot> kMainShots = {{0, 0, 640, 400}, {1, 0, 640, 400},  {0, 1, 640, 400},
                                          {1, 1, 640, 400}, {0, 0, 1280, 800}, {1, 0, 1280, 800}};

bool GrabDialog(const Shot& shot, const std::string& dir) {
  std::string path = dir + "/" + shot.resource + ".png";
  bool ok = false;
  plat::ScriptedAnswer a;
  a.expect = shot.resource;
  a.before_press = [&](plat::Hwnd dlg) {
    plat::pump_events();
    ok = plat::grab_to_png(dlg, path);
  };
  a.press = plat::kIdCancel;
  plat::script_push(a);
  shot.open();
  if (plat::script_pending() != 0) {  // the dialog never opened
    plat::script_clear();
    return false;
  }
  return ok;
}

bool GrabMainWindow(const MainShot& shot, const std::string& dir) {
  g_program.settings.layout = static_cast<std::int16_t>(shot.layout);
  g_program.settings.bontop = static_cast<std::int16_t>(shot.bontop);
  plat::Hwnd main = CreateMainWindow(10, 10, shot.w, shot.h);
  if (main == plat::kNoWindow) return false;
  plat::show_window(main, plat::ShowCmd::Normal);
  plat::pump_events();
  std::string path = dir + "/main-" + std::to_string(shot.layout) + (shot.bontop ? "-bontop" : "") +
                     "-" + std::to_string(shot.w) + "x" + std::to_string(shot.h) + ".png";
  bool ok = plat::grab_to_png(main, path);
  if (ok && shot.layout == 0 && shot.bontop == 0 && shot.w == 640) {
    // The log window, opened from this main window with a few lines in it.
    LogLine("220 ftp.example.org FTP server ready.");
    LogLine("USER anonymous");
    LogLine("331 Please specify the password.");
    OpenLogWindow(main);
    plat::pump_events();
    ok = plat::grab_to_png(LogWindow(main), dir + "/KORVELDBWNDC.png");
    CloseLogWindow(main);
    ok = GrabQueueWindow(main, dir) && ok;
  }
  plat::destroy_window(main);
  plat::pump_events();
  return ok;
}

// The modeless progress dialog, a quarter into a receive whose reply named its size, over the
// main window it belongs to.
bool GrabProgressDialog(const std::string& dir) {
  g_program.settings.hash = 1;
  const plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
  MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr) return false;
  ProgressState& progress = window->progress;
  OpenProgress(*window, kProgressReceiving, true,
               "150 Opening BINARY mode data connection for data.bin (2000000 bytes).");
  bool ok = progress.dialog != plat::kNoWindow;
  if (ok) {
    plat::show_window(progress.dialog, plat::ShowCmd::Normal);
    progress.last_update = 0;
    ShowProgress(*window, 500000, 0, 8000, window->progress.expected_size);
    plat::pump_events();
    ok = plat::grab_to_png(progress.dialog, dir + "/DLG_ABORT.png");
    CloseProgress(*window);
  }
  plat::destroy_window(main);
  plat::pump_events();
  return ok;
}

// Two main windows side by side as "New window" opens them, each with its own profile (the titles
// name them), and the FTP menu with its Connection submenu open on the entry.
int GrabNewWindows(const std::string& dir) {
  const struct {
    const char* name;
    const char* host;
    const char* user;  // not anonymous: loading one would ask for the e-mail address
  } profiles[] = {{"home", "ftp.example.org", "ann"}, {"mirror", "mirror.example.net", "bob"}};
  for (const auto& p : profiles) {
    SessionProfile profile;
    profile.name = p.name;
    profile.host = p.host;
    profile.user = p.user;
    static_cast<void>(SaveProfile(g_program.store, profile));
  }
  const std::int16_t autostart = g_program.settings.autostart;
  g_program.settings.autostart = 0;  // no connect dialog over the shot
  int failed = 0;
  const plat::Hwnd first = CreateMainWindow(10, 34, 640, 420);
  MainWindow* window = GuiWindows().Find(first);
  if (window == nullptr) return 2;
  LoadWindowProfile(*window, profiles[0].name);
  plat::show_window(first, plat::ShowCmd::Normal);
  const plat::Hwnd second = OpenNewMainWindow(profiles[1].name, plat::Rect{670, 34, 640, 420});
  plat::pump_events();
  if (second == plat::kNoWindow ||
      !plat::grab_windows_to_png({first, second}, dir + "/main-two-windows.png")) {
    std::fprintf(stderr, "two main windows: no screenshot\n");
    ++failed;
  }
  if (!plat::grab_menu_to_png(FtpMenu(), dir + "/menu-connection.png", 0)) {
    std::fprintf(stderr, "FTP menu: no screenshot\n");
    ++failed;
  }
  for (plat::Hwnd w : {second, first})
    if (plat::is_window(w)) plat::destroy_window(w);
  plat::pump_events();
  g_program.settings.autostart = autostart;
  g_program.profile = SessionProfile{};
  return failed;
}

// The help window on the contents, on the page about several windows and on one page with a list
// of controls.
int GrabHelp(const std::string& dir) {
  int failed = 0;
  for (int topic : {10, 150, 266}) {
    ShowHelp(topic);
    plat::pump_events();
    if (!plat::grab_help_to_png(dir + "/help-" + std::to_string(topic) + ".png")) {
      std::fprintf(stderr, "help %d: no screenshot\n", topic);
      ++failed;
    }
  }
  plat::close_help();
  return failed;
}

// Every shot in the current language into `dir`; returns the number that failed.
int GrabAll(const std::string& dir) {
  int failed = 0;
  for (const MainShot& m : kMainShots) {
    if (!GrabMainWindow(m, dir)) {
      std::fprintf(stderr, "main window %d/%d %dx%d: no screenshot\n", m.layout, m.bontop, m.w,
                   m.h);
      ++failed;
    }
  }
  g_program.settings.layout = 0;  // the dialogs show the default arrangement
  g_program.settings.bontop = 0;
  for (const Shot& s : kShots) {
    if (!GrabDialog(s, dir)) {
      std::fprintf(stderr, "%s: no screenshot\n", s.resource);
      ++failed;
    }
  }
  if (!GrabProgressDialog(dir)) {
    std::fprintf(stderr, "DLG_ABORT: no screenshot\n");
    ++failed;
  }
  failed += GrabHelp(dir);
  failed += GrabNewWindows(dir);
  std::printf("%zu screenshots in %s\n", kMainShots.size() + kShots.size() + 6 - failed,
              dir.c_str());
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvel-screenshots DIR\n");
    return 2;
  }
  plat::init_app(argc, argv);
  UseGuiHost();
  const std::string dir = argv[1];
  const std::string en_dir = dir + "/en";
  std::error_code ec;
  std::filesystem::create_directories(en_dir, ec);  // DIR too, when it is new
  g_program.UseIniFile(dir + "/KORVEL.INI");        // a scratch settings file: defaults everywhere
  ApplyInterfaceLanguage(kLanguageChinese);
  int failed = GrabAll(dir);
  ApplyInterfaceLanguage(kLanguageEnglish);
  DestroyFtpMenu();  // menus are built on first use, in the language of that moment
  failed += GrabAll(en_dir);
  return failed == 0 ? 0 : 1;
}
