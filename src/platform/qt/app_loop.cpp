// The application object, the event loop, the handle table, timers and posted commands.
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "platform/net/local_file.h"
#include "platform/net/socket.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/system.h"

namespace plat {
namespace detail {
namespace {

struct LoopState {
  // Lives to the end of the process on purpose: Qt's application object cannot be destroyed
  // during exit handlers or static destruction (its platform plugin and devices go first).
  QApplication* app = nullptr;
  int argc = 1;
  char arg0[8] = "korvel";
  char* argv[2] = {arg0, nullptr};
  QEventLoop* outer = nullptr;
  bool quit = false;
  int quit_code = 0;
  // Program code on the stack: window procedures, control hooks and posted tasks being run.
  int program_depth = 0;
  // Event loops running, one inside the other, and the most that ran under program code
  // entered since the last reset.
  int loop_depth = 0;
  int deepest_loop = 0;
  // Destroyed windows wait here, hidden and without a handle, until no program code runs:
  // one of their own event handlers may be further down the stack of a nested wait.
  std::vector<QPointer<QWidget>> graveyard;
  bool sweep_pending = false;
};

constexpr int kSweepRetryMs = 20;
LoopState& Loop() {
  static LoopState s;
  return s;
}

struct HandleTable {
  std::unordered_map<Hwnd, Entry> entries;
  // Widget to handle, beside the entries: a lookup by widget on every notification and paint
  // costs one hash find instead of a dynamic property search. A deleted widget's key can stay
  // until its address is reused; the entry check in HandleOf settles it.
  std::unordered_map<const QWidget*, Hwnd> by_widget;
  Hwnd next = 1;
};
HandleTable& Table() {
  static HandleTable t;
  return t;
}

void Sweep() {
  auto& s = Loop();
  s.sweep_pending = false;
  if (s.graveyard.empty()) return;
  if (s.program_depth > 0) {
    s.sweep_pending = true;
    QTimer::singleShot(kSweepRetryMs, QCoreApplication::instance(), Sweep);
    return;
  }
  std::vector<QPointer<QWidget>> dead;
  dead.swap(s.graveyard);
  for (QPointer<QWidget>& w : dead)
    if (w) w->deleteLater();
}

void Bury(QWidget* w) {
  auto& s = Loop();
  w->hide();
  s.graveyard.emplace_back(w);
  if (s.sweep_pending) return;
  s.sweep_pending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), Sweep);
}

void Created() {
  // Windows close through the program's own quit message, not when the last one goes away.
  QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace

QApplication* EnsureApp() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
  auto& s = Loop();
  s.app = new QApplication(s.argc, s.argv);
  Created();
  return s.app;
}

Hwnd Register(QWidget* w, Entry e) {
  auto& t = Table();
  Hwnd h = t.next++;
  e.widget = w;
  t.by_widget[w] = h;
  t.entries.emplace(h, std::move(e));
  return h;
}

Entry* Lookup(Hwnd h) {
  if (h == kNoWindow) return nullptr;
  auto& t = Table();
  auto it = t.entries.find(h);
  if (it == t.entries.end()) return nullptr;
  if (it->second.widget.isNull()) {
    t.entries.erase(it);
    return nullptr;
  }
  return &it->second;
}

QWidget* WidgetOf(Hwnd h) {
  Entry* e = Lookup(h);
  return e ? e->widget.data() : nullptr;
}

Hwnd HandleOf(const QWidget* w) {
  if (!w) return kNoWindow;
  auto& t = Table();
  auto it = t.by_widget.find(w);
  if (it == t.by_widget.end()) return kNoWindow;
  const Hwnd h = it->second;
  Entry* e = Lookup(h);
  if (e && e->widget == w) return h;
  t.by_widget.erase(it);  // a widget deleted without unregistering, or a reused address
  return kNoWindow;
}

void Unregister(Hwnd h) {
  auto& t = Table();
  auto it = t.entries.find(h);
  if (it == t.entries.end()) return;
  QWidget* w = it->second.widget.data();
  for (auto& [id, timer] : it->second.timers)
    if (timer) timer->stop();
  t.entries.erase(it);
  if (!w) return;
  t.by_widget.erase(w);
  for (auto i = t.entries.begin(); i != t.entries.end();) {
    QWidget* cw = i->second.widget.data();
    if (!cw || w->isAncestorOf(cw)) {
      for (auto& [id, timer] : i->second.timers)
        if (timer) timer->stop();
      if (cw) t.by_widget.erase(cw);
      i = t.entries.erase(i);
    } else {
      ++i;
    }
  }
}

ProgramCode::ProgramCode() {
  auto& s = Loop();
  ++s.program_depth;
  if (s.loop_depth > s.deepest_loop) s.deepest_loop = s.loop_depth;
}

LoopTurn::LoopTurn() { ++Loop().loop_depth; }
LoopTurn::~LoopTurn() { --Loop().loop_depth; }
ProgramCode::~ProgramCode() { --Loop().program_depth; }

bool Deliver(Hwnd h, const Message& m) {
  Entry* e = Lookup(h);
  if (!e || !e->proc) return false;
  WindowProc proc = e->proc;  // the proc may destroy its own window
  ProgramCode running;
  return proc(h, m);
}

bool Notify(Hwnd ctrl, int code) {
  Entry* e = Lookup(ctrl);
  if (!e) return false;
  Message m;
  m.type = Msg::Command;
  m.id = e->id;
  m.code = code;
  return Deliver(e->parent, m);
}

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace detail

using namespace detail;

void init_app(int argc, char** argv) {
  if (QCoreApplication::instance()) return;
  ignore_write_signals();
  auto& s = Loop();
  if (argc > 0 && argv) {
    // QApplication keeps references to argc/argv for its whole life.
    static int keep_argc;
    keep_argc = argc;
    s.app = new QApplication(keep_argc, argv);
    Created();
    return;
  }
  EnsureApp();
}

int run_message_loop() {
  EnsureApp();
  auto& s = Loop();
  if (!s.quit) {
    QEventLoop loop;
    QEventLoop* prev = s.outer;
    s.outer = &loop;
    const LoopTurn turn;
    loop.exec();
    s.outer = prev;
  }
  s.quit = false;
  return s.quit_code;
}

void post_quit(int code) {
  EnsureApp();
  auto& s = Loop();
  s.quit = true;
  s.quit_code = code;
  // Exiting the outer loop takes effect once control is back in it, that is after every
  // nested loop running inside one of its events has returned.
  if (s.outer) s.outer->exit(code);
}

bool quit_posted() { return Loop().quit; }

namespace {
std::uint32_t g_last_pump = 0;
}  // namespace

void pump_events() {
  EnsureApp();
  const LoopTurn turn;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  g_last_pump = tick_ms();
}

void pump_events_if_due() {
  if (tick_ms() - g_last_pump < kPumpIntervalMs) return;
  pump_events();
}

void wait_events(int ms) {
  EnsureApp();
  if (ms <= 0) {
    pump_events();
    return;
  }
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(ms);
  const LoopTurn turn;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void post_to_ui(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !task) return;
  // A queued call on the application object: Qt's posted-event queue takes it from any thread
  // and hands the calls out on the application's thread in the order they came.
  QMetaObject::invokeMethod(
      app,
      [task = std::move(task)] {
        ProgramCode running;
        task();
      },
      Qt::QueuedConnection);
}

void post_to_ui_after(int ms, std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !task) return;
  QTimer::singleShot(ms, Qt::PreciseTimer, app, [task = std::move(task)] {
    ProgramCode running;
    task();
  });
}

int event_loop_depth() { return Loop().loop_depth; }
int deepest_event_loop() { return Loop().deepest_loop; }
void reset_deepest_event_loop() { Loop().deepest_loop = Loop().loop_depth; }

bool is_headless() {
  EnsureApp();
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool is_window(Hwnd h) { return Lookup(h) != nullptr; }

void destroy_window(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return;
  // A top-level window goes with its frame; a control alone.
  QPointer<QWidget> w = e->is_control ? e->widget.data() : e->widget->window();
  const bool top = !e->is_control;
  if (top && IsModalRunning(h)) {
    end_dialog(h, kIdCancel);  // its wait in run_dialog returns
    if (!Lookup(h)) return;
    e = Lookup(h);
  }
  if (top) {
    // Owned windows go first: modeless dialogs are destroyed, a modal one ends as cancelled.
    std::vector<Hwnd> owned;
    for (auto& [oh, oe] : Table().entries)
      if (!oe.is_control && oe.parent == h && oh != h) owned.push_back(oh);
    for (Hwnd oh : owned) {
      if (!Lookup(oh)) continue;
      if (IsModalRunning(oh))
        end_dialog(oh, kIdCancel);
      else
        destroy_window(oh);
    }
    Message m;
    m.type = Msg::Destroy;
    Deliver(h, m);
  }
  Unregister(h);
  if (w) Bury(w);
}

void post_command(Hwnd h, int id, long param, std::string text) {
  EnsureApp();
  if (!Lookup(h)) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [h, id, param, text = std::move(text)]() {
        Message m;
        m.type = Msg::Command;
        m.id = id;
        m.param = param;
        m.text = text;
        Deliver(h, m);
      },
      Qt::QueuedConnection);
}

bool send_command(Hwnd h, int id, int code, long param) {
  Message m;
  m.type = Msg::Command;
  m.id = id;
  m.code = code;
  m.param = param;
  return Deliver(h, m);
}

void set_timer(Hwnd h, int timer_id, int period_ms) {
  Entry* e = Lookup(h);
  if (!e) return;
  QPointer<QTimer>& t = e->timers[timer_id];
  if (!t) {
    t = new QTimer(e->widget);  // owned by the widget, goes with it
    QObject::connect(t, &QTimer::timeout, [h, timer_id]() {
      Message m;
      m.type = Msg::Timer;
      m.id = timer_id;
      Deliver(h, m);
    });
  }
  t->start(period_ms < 1 ? 1 : period_ms);
}

void kill_timer(Hwnd h, int timer_id) {
  Entry* e = Lookup(h);
  if (!e) return;
  auto it = e->timers.find(timer_id);
  if (it == e->timers.end()) return;
  // Stopped, not deleted: the blocking-call timer is started and killed for every command.
  if (it->second) it->second->stop();
}

}  // namespace plat
