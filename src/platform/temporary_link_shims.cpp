// TEMPORARY until platform GUI lands: top-level windows as bare handles (so timers can be set on
// them), list controls as item vectors, and the test scripting queue. All weak: the real
// definitions win at link time; delete this file when `git merge main` brings them.
#include <map>
#include <vector>

#include "platform/dialog.h"
#include "platform/qt_internal.h"
#include "platform/window.h"

#define KORVEL_SHIM __attribute__((weak))

namespace plat {

namespace {
std::map<Hwnd, std::vector<ListItem>>& Lists() {
  static std::map<Hwnd, std::vector<ListItem>> lists;
  return lists;
}
std::vector<ScriptedAnswer>& Script() {
  static std::vector<ScriptedAnswer> script;
  return script;
}
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}
}  // namespace

KORVEL_SHIM Hwnd create_window(const WindowSpec& spec) {
  detail::EnsureApp();
  detail::Entry e;
  e.proc = spec.proc;
  return detail::Register(new QWidget(), std::move(e));
}

KORVEL_SHIM Hwnd create_control(Hwnd parent, const ControlSpec& spec) {
  detail::EnsureApp();
  detail::Entry e;
  e.parent = parent;
  e.id = spec.id;
  e.is_control = true;
  e.kind = spec.kind;
  return detail::Register(new QWidget(), std::move(e));
}

KORVEL_SHIM int list_add(Hwnd h, std::string_view text, long value) {
  Lists()[h].push_back({std::string(text), value});
  return static_cast<int>(Lists()[h].size()) - 1;
}
KORVEL_SHIM void list_clear(Hwnd h) { Lists()[h].clear(); }
KORVEL_SHIM int list_count(Hwnd h) { return static_cast<int>(Lists()[h].size()); }
KORVEL_SHIM std::string list_text(Hwnd h, int index) {
  auto& l = Lists()[h];
  return index >= 0 && index < static_cast<int>(l.size()) ? l[index].text : std::string();
}

KORVEL_SHIM void script_push(ScriptedAnswer a) { Script().push_back(std::move(a)); }
KORVEL_SHIM void script_clear() { Script().clear(); }
KORVEL_SHIM std::size_t script_pending() { return Script().size(); }
KORVEL_SHIM const std::vector<std::string>& script_seen() { return Seen(); }
KORVEL_SHIM void script_clear_seen() { Seen().clear(); }

namespace detail {
KORVEL_SHIM bool ScriptTake(const std::string& name, ScriptedAnswer& out) {
  Seen().push_back(name);
  if (Script().empty()) return false;
  out = Script().front();
  Script().erase(Script().begin());
  return true;
}
}  // namespace detail

}  // namespace plat
