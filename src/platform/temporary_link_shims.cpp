// TEMPORARY until platform GUI lands: the event loop, windows-as-records with timers, the
// test scripting hook. TEMPORARY until foundation lands: the INI calls. Just enough for the
// socket and FTP code to link and be tested; delete when `git merge main` brings the real ones.
#include <QApplication>
#include <QTimer>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/dialog.h"
#include "platform/ini.h"
#include "platform/window.h"

namespace plat {

namespace {
// Stays empty if another part of the program has already created the application object. It is
// declared before g_windows so that, at exit, the timers held there are destroyed before the
// application.
std::unique_ptr<QApplication> g_app;
// QApplication keeps references to argc and argv, so these must live as long as it does.
int g_argc = 1;
char g_arg0[] = "korvel";
char* g_argv[] = {g_arg0, nullptr};

struct ShimWindow {
  WindowProc proc;
  std::string text;
  std::map<int, std::unique_ptr<QTimer>> timers;
};
std::map<Hwnd, ShimWindow> g_windows;
// Windows and controls draw from this one counter. It starts at 1 and is not rewound, so 0 is not
// handed out and a destroyed handle is not soon reused.
Hwnd g_next = 1;

std::vector<ScriptedAnswer> g_script;
std::vector<std::string> g_seen;

void EnsureApp() {
  // Qt allows one application object at a time, so Qt's own instance is tested and not g_app.
  if (!QCoreApplication::instance()) g_app = std::make_unique<QApplication>(g_argc, g_argv);
}
}  // namespace

void init_app(int, char**) { EnsureApp(); }
void pump_events() {
  EnsureApp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
void wait_events(int ms) {
  EnsureApp();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, ms);
}
bool is_headless() { return true; }

Hwnd create_window(const WindowSpec& spec) {
  EnsureApp();
  Hwnd h = g_next++;
  g_windows[h].proc = spec.proc;
  g_windows[h].text = spec.title;
  return h;
}
// Erasing the record also destroys the timers it owns. An unknown handle is ignored.
void destroy_window(Hwnd h) { g_windows.erase(h); }
bool is_window(Hwnd h) { return g_windows.count(h) != 0; }
void set_text(Hwnd h, std::string_view text) {
  // find is used instead of operator[], which would create a record and make is_window true for an
  // unknown handle.
  auto it = g_windows.find(h);
  if (it != g_windows.end()) it->second.text = std::string(text);
}
std::string get_text(Hwnd h) {
  auto it = g_windows.find(h);
  return it == g_windows.end() ? std::string() : it->second.text;
}
// Starts a repeating timer that sends Msg::Timer to the window's procedure. Setting an id that is
// already in use replaces the earlier timer, and an unknown handle is ignored.
void set_timer(Hwnd h, int timer_id, int period_ms) {
  auto it = g_windows.find(h);
  if (it == g_windows.end()) return;
  auto t = std::make_unique<QTimer>();
  // The lambda holds the handle and not the iterator, and looks the window up each time the timer
  // fires, because the record may have gone or may have no procedure.
  QObject::connect(t.get(), &QTimer::timeout, [h, timer_id] {
    auto w = g_windows.find(h);
    if (w == g_windows.end() || !w->second.proc) return;
    Message m;
    m.type = Msg::Timer;
    m.id = timer_id;
    // Called through a copy, because the procedure may destroy its own window and with it the
    // stored function object.
    WindowProc proc = w->second.proc;
    proc(h, m);
  });
  t->start(period_ms);
  it->second.timers[timer_id] = std::move(t);
}
void kill_timer(Hwnd h, int timer_id) {
  auto it = g_windows.find(h);
  if (it == g_windows.end()) return;
  auto t = it->second.timers.find(timer_id);
  if (t == it->second.timers.end()) return;
  t->second->stop();
  // Deleted later: the timer may be the one whose signal is running now.
  t->second.release()->deleteLater();
  it->second.timers.erase(t);
}

void script_push(ScriptedAnswer a) { g_script.push_back(std::move(a)); }
void script_clear() { g_script.clear(); }
std::size_t script_pending() { return g_script.size(); }
const std::vector<std::string>& script_seen() { return g_seen; }
void script_clear_seen() { g_seen.clear(); }

// Used by the input-dialog shim: takes the next scripted answer for a dialog.
bool shim_take_answer(const char* dialog, ScriptedAnswer& out) {
  g_seen.push_back(dialog);
  if (g_script.empty()) return false;
  out = g_script.front();
  g_script.erase(g_script.begin());
  return true;
}

// --- INI ----------------------------------------------------------------------------------

namespace {
struct IniLine {
  std::string text;
};
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
// A file that cannot be opened gives no lines, so reads fall back to their defaults and a first
// write creates it. The '\r' is removed here and not put back by WriteLines, so a CRLF file has
// plain newlines after any rewrite.
std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream f(file);
  std::string l;
  while (std::getline(f, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}
bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  // The new content goes to a file beside the target, so the rename stays on one file system and
  // replaces the old file in one step. The inner block closes the stream, and so flushes it,
  // before the rename.
  std::string tmp = file + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    for (const auto& l : lines) f << l << "\n";
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}
// The '[' must be the first character. "[Net]" has its ']' at index 4, giving 4 - 1 = 3
// characters, "Net". Without a ']' the rest of the line is the name.
bool SectionName(const std::string& line, std::string& name) {
  if (line.empty() || line[0] != '[') return false;
  auto e = line.find(']');
  name = line.substr(1, e == std::string::npos ? std::string::npos : e - 1);
  return true;
}
// Index range [begin, end) of the keys of a section; begin = index of its header; -1 if absent.
int FindSection(const std::vector<std::string>& lines, std::string_view section, int& end) {
  std::string name;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (SectionName(lines[i], name) && EqualNoCase(name, section)) {
      end = i + 1;
      while (end < static_cast<int>(lines.size()) && !SectionName(lines[end], name)) ++end;
      return i;
    }
  }
  return -1;
}
// Returns the line index of the first match, or -1 with *value untouched. Spaces before '=' are
// ignored but those after it stay in the value: "port = 21" matches "port" and gives " 21".
// Callers that need just the position pass nullptr.
int FindKey(const std::vector<std::string>& lines, int begin, int end, std::string_view key,
            std::string* value) {
  for (int i = begin + 1; i < end; ++i) {
    auto eq = lines[i].find('=');
    if (eq == std::string::npos) continue;
    std::string k = lines[i].substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (EqualNoCase(k, key)) {
      if (value) *value = lines[i].substr(eq + 1);
      return i;
    }
  }
  return -1;
}
}  // namespace

std::string ini_read_string(const std::string& file, std::string_view section,
                            std::string_view key, std::string_view def, std::size_t size) {
  auto lines = ReadLines(file);
  int end = 0;
  int b = FindSection(lines, section, end);
  // Starts as the default, which survives when the section or key is missing.
  std::string v(def);
  if (b >= 0) FindKey(lines, b, end, key, &v);
  // size counts a terminator, as for a C buffer: 5 allows 4 characters. The limit applies to the
  // default too, and 0 means no limit.
  if (size > 0 && v.size() > size - 1) v.resize(size - 1);
  return v;
}

// Values are reduced to 16 bits, the default included: "-1" reads as 65535. Digits are read up to
// the first other character, so "21x" gives 21. A key that is present without a number gives 0,
// not the default.
unsigned ini_read_int(const std::string& file, std::string_view section, std::string_view key,
                      int def) {
  auto lines = ReadLines(file);
  int end = 0;
  int b = FindSection(lines, section, end);
  std::string v;
  if (b < 0 || FindKey(lines, b, end, key, &v) < 0) return static_cast<std::uint16_t>(def);
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  long n = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) n = n * 10 + (v[i++] - '0');
  return static_cast<std::uint16_t>(neg ? -n : n);
}

// A value of nullopt removes the key, whereas an empty string keeps it as "key=". The whole file
// is read, changed in memory and written back, so other lines keep their order.
bool ini_write_string(const std::string& file, std::string_view section, std::string_view key,
                      std::optional<std::string_view> value) {
  auto lines = ReadLines(file);
  int end = 0;
  int b = FindSection(lines, section, end);
  if (b < 0) {
    // There is nothing to remove, so this succeeds without touching the file.
    if (!value) return true;
    lines.push_back("[" + std::string(section) + "]");
    // The new header is the last line, so its key range is empty and the key is inserted right
    // after it.
    b = static_cast<int>(lines.size()) - 1;
    end = b + 1;
  }
  int k = FindKey(lines, b, end, key, nullptr);
  std::string text = std::string(key) + "=" + std::string(value.value_or(""));
  if (k >= 0) {
    if (value)
      lines[k] = text;
    else
      lines.erase(lines.begin() + k);
  } else if (value) {
    // end is the index of the next header or the end of the file, so the key lands last in its
    // section, after any blank lines there.
    lines.insert(lines.begin() + end, text);
  }
  return WriteLines(file, lines);
}

bool ini_write_int(const std::string& file, std::string_view section, std::string_view key,
                   int value) {
  return ini_write_string(file, section, key,
                          std::to_string(static_cast<unsigned>(static_cast<std::uint16_t>(value))));
}

bool ini_remove_section(const std::string& file, std::string_view section) {
  auto lines = ReadLines(file);
  int end = 0;
  int b = FindSection(lines, section, end);
  if (b < 0) return true;
  // Drops the header and everything up to the next header, comments and blank lines included. If
  // the name occurs twice, the later section stays.
  lines.erase(lines.begin() + b, lines.begin() + end);
  return WriteLines(file, lines);
}

// Names come in file order, and repeated sections are listed each time.
std::vector<std::string> ini_section_names(const std::string& file) {
  std::vector<std::string> names;
  std::string n;
  for (const auto& l : ReadLines(file))
    if (SectionName(l, n)) names.push_back(n);
  return names;
}

std::vector<std::string> ini_key_names(const std::string& file, std::string_view section) {
  auto lines = ReadLines(file);
  int end = 0;
  int b = FindSection(lines, section, end);
  std::vector<std::string> keys;
  if (b < 0) return keys;
  for (int i = b + 1; i < end; ++i) {
    auto eq = lines[i].find('=');
    // Blank lines and others without '=' are not keys and are skipped.
    if (eq != std::string::npos) keys.push_back(lines[i].substr(0, eq));
  }
  return keys;
}

// Lists: items kept per handle so a profile list can be read back.
namespace {
// Kept apart from g_windows. The list functions use operator[], so an unknown handle behaves as an
// empty list.
std::map<Hwnd, std::vector<ListItem>> g_lists;
}
Hwnd create_control(Hwnd, const ControlSpec&) {
  Hwnd h = g_next++;
  // Creates an empty record, so is_window and set_text work for the control. It has no procedure,
  // so a timer set on it does nothing when it fires.
  g_windows[h];
  return h;
}
int list_add(Hwnd h, std::string_view text, long value) {
  g_lists[h].push_back({std::string(text), value});
  // The index of the new item, counted from 0, as list_text expects it.
  return static_cast<int>(g_lists[h].size()) - 1;
}
void list_clear(Hwnd h) { g_lists[h].clear(); }
int list_count(Hwnd h) { return static_cast<int>(g_lists[h].size()); }
std::string list_text(Hwnd h, int index) {
  auto& l = g_lists[h];
  return index >= 0 && index < static_cast<int>(l.size()) ? l[index].text : std::string();
}

}  // namespace plat
