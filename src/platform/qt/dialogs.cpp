// Dialogs built from templates, modal and modeless, message boxes and the test hook that
// answers modal dialogs.
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Builds dialogs as Qt widgets and passes what happens in them to the caller's procedure as
// messages; end_dialog records the result. run_dialog and create_dialog share BuildDialog and both
// send InitDialog before showing anything. The modal one then waits in a nested event loop and
// destroys the window after reading the result, while the modeless one returns at once. Message
// boxes use QMessageBox instead and map the clicked button back to an id. Modal dialogs and
// message boxes first consult one shared queue of scripted answers, and without a screen they
// resolve themselves instead of waiting for a user.
constexpr int kMaxReanswers = 16;  // a scripted dialog may be answered again this often

// Answers leave the queue from the front as they are used, while seen keeps growing until
// script_clear_seen. Clearing one leaves the other alone.
struct ScriptState {
  std::deque<ScriptedAnswer> queue;
  std::vector<std::string> seen;
};
ScriptState& Script() {
  static ScriptState s;
  return s;
}

class DialogWidget : public QDialog {
 public:
  explicit DialogWidget(QWidget* parent) : QDialog(parent) {}
  // Points at the QEventLoop on run_dialog's stack, so it is set only while that loop runs and is
  // null during InitDialog.
  QEventLoop* loop = nullptr;
  // Set by end_dialog before anything else. The widget can outlive it in a modal run, so code
  // holding a dialog checks this as well as the handle.
  bool ended = false;
  // Tells end_dialog who destroys the window: run_dialog when true, end_dialog itself when false.
  bool modal_run = false;
  // Starts as Cancel, so a modal loop that stops without end_dialog still reports 2.
  int result = kIdCancel;

  // Escape, the close box and Cancel without a handler end the dialog with id 2.
  void CancelPath() {
    Hwnd h = HandleOf(this);
    Message m;
    m.type = Msg::Command;
    m.id = kIdCancel;
    m.code = kButtonClicked;
    // The procedure may have destroyed the dialog while handling the command, so the handle is
    // looked up again before the dialog is ended on its behalf.
    if (!Deliver(h, m) && Lookup(h)) end_dialog(h, kIdCancel);
  }
  void reject() override { CancelPath(); }
  // Left empty so that Qt's own accept cannot hide the dialog behind the procedure's back; only
  // end_dialog sets the result.
  void accept() override {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Qt must not close the widget itself. The procedure gets Close first, and if it declines, the
    // cancel command follows; the window goes away only through end_dialog or destroy_window.
    e->ignore();
    Hwnd h = HandleOf(this);
    Message m;
    m.type = Msg::Close;
    if (!Deliver(h, m)) CancelPath();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      CancelPath();
      return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !(e->modifiers() & ~Qt::KeypadModifier)) {
      // Enter presses the focused push button, else the default one, else sends OK.
      if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
        b->click();
        return;
      }
      for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->isDefault() && b->isVisible() && b->isEnabled()) {
          b->click();
          return;
        }
      }
      send_command(HandleOf(this), kIdOk, kButtonClicked);
      return;
    }
    // Keys no control took (F1 in an edit field, for instance) go to the procedure.
    Message m;
    m.type = Msg::KeyDown;
    m.param = KeyCode(e->key());
    m.modifiers = ModifierBits(e->modifiers());
    // A key that KeyCode maps to 0 is not delivered and goes straight to QDialog, as does one the
    // procedure declines.
    if (m.param != 0 && Deliver(HandleOf(this), m)) return;
    QDialog::keyPressEvent(e);
  }
};

// Gives null for an unknown handle and also for a window that is not a template dialog, so callers
// test a single result for both.
DialogWidget* DialogOf(Hwnd h) { return dynamic_cast<DialogWidget*>(WidgetOf(h)); }

ColourKind ColourKindOf(ControlKind k) {
  switch (k) {
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::Radio:
    case ControlKind::Check:
      return ColourKind::Button;
    case ControlKind::Edit:
    case ControlKind::MultiEdit:
      return ColourKind::Edit;
    case ControlKind::ListBox:
    case ControlKind::DropList:
    case ControlKind::Combo:
      return ColourKind::ListBox;
    case ControlKind::ScrollBar:
      return ColourKind::ScrollBar;
    default:
      return ColourKind::Static;
  }
}

// The dialog procedure colours the dialog and its controls, as the old control-colour message
// let it. The template's font stays on every control, as the dialog manager set it.
void AskControlColours(Hwnd dlg) {
  // The procedure writes its colour through m.colour, which points at a local, so the pointer is
  // valid only during this call. The dialog itself asks with id -1, and code carries the colour
  // kind.
  auto ask = [dlg](int id, ColourKind kind) {
    ColourAnswer answer;
    Message m;
    m.type = Msg::ControlColour;
    m.id = id;
    m.code = static_cast<int>(kind);
    m.colour = &answer;
    Deliver(dlg, m);
    return answer;
  };
  auto paint = [](QWidget* w, QPalette::ColorRole role, Color c) {
    QPalette pal = w->palette();
    pal.setColor(role, ToColor(c));
    w->setPalette(pal);
  };
  QWidget* d = WidgetOf(dlg);
  if (!d) return;
  if (const ColourAnswer a = ask(-1, ColourKind::Dialog); a.supplied) {
    paint(d, QPalette::Window, a.background);
    d->setAutoFillBackground(true);
  }
  // Only direct children that are registered controls are asked; layouts and widgets Qt made for
  // itself have no entry and are skipped.
  for (QObject* o : d->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    Entry* e = Lookup(HandleOf(w));
    if (!e || !e->is_control || e->kind == ControlKind::Bar || e->kind == ControlKind::Picture)
      continue;
    const ColourAnswer a = ask(e->id, ColourKindOf(e->kind));
    // Answering may have destroyed the dialog, so its handle is checked before the control is
    // painted.
    if (!a.supplied || !Lookup(dlg)) continue;
    // The colour goes to the control's background role (a push button's face). The others
    // stay transparent over the dialog, which is filled: inside a group frame they show the
    // frame's own shading, as the frame shows it around them.
    paint(w, w->backgroundRole(), a.background);
  }
}

Hwnd BuildDialog(const DialogTemplate& t, Hwnd parent, DialogProc proc) {
  EnsureApp();
  auto* d = new DialogWidget(TopOf(parent) ? TopOf(parent)->window() : nullptr);
  d->setObjectName(QString::fromUtf8(t.name));
  d->setWindowTitle(QString::fromUtf8(t.caption));
  d->setFont(QApplication::font());
  d->setFixedSize(DluX(t.w), DluY(t.h));
  Entry e;
  e.proc = std::move(proc);
  // An unregistered parent handle is stored as no window, so the entry never refers to a window
  // that was not there.
  e.parent = Lookup(parent) ? parent : kNoWindow;
  e.is_dialog = true;
  // Registration comes before the controls, because create_control needs the dialog's handle to
  // place them in it.
  Hwnd h = Register(d, std::move(e));
  for (const DialogItem& it : t.items) {
    ControlSpec cs;
    cs.kind = it.kind;
    cs.id = it.id;
    cs.text = it.text ? it.text : "";
    cs.style = it.style;
    cs.x = DluX(it.x);
    cs.y = DluY(it.y);
    cs.w = DluX(it.w);
    cs.h = DluY(it.h);
    create_control(h, cs);
  }
  // Runs once the controls exist but before InitDialog is sent, so a procedure must be able to
  // answer colour requests before its own initialisation.
  AskControlColours(h);
  centre_window(h, parent);
  return h;
}

// Text id 0 names the dialog's first edit field (or edit combo) when no control has id 0.
Hwnd AnswerTarget(Hwnd dlg, int id) {
  // Any id other than 0 that has no control yields no window; only id 0 goes on to the search
  // below, which takes the first Edit or Combo and passes over MultiEdit.
  if (Hwnd c = item(dlg, id); c || id != 0) return c;
  QWidget* d = WidgetOf(dlg);
  if (!d) return kNoWindow;
  for (QObject* o : d->children()) {
    Entry* e = Lookup(HandleOf(qobject_cast<QWidget*>(o)));
    if (e && e->is_control && (e->kind == ControlKind::Edit || e->kind == ControlKind::Combo))
      return HandleOf(e->widget);
  }
  return kNoWindow;
}

// Settings go in as texts, checks, selections, then before_press, so that step sees the filled
// dialog and may still change it. It may also end the dialog, hence the second lookup. The picture
// is taken last and shows the final state. When the button is missing or disabled, the command is
// still sent.
void ApplyAnswer(Hwnd h, const ScriptedAnswer& a) {
  for (auto& [id, text] : a.texts) set_text(AnswerTarget(h, id), text);
  for (auto& [id, state] : a.checks) set_check(item(h, id), state);
  for (auto& [id, index] : a.selections) list_set_cur_sel(item(h, id), index);
  if (a.before_press && Lookup(h)) a.before_press(h);
  if (!Lookup(h)) return;
  if (!a.grab_png.empty()) grab_to_png(h, a.grab_png);
  // The press is a real click when the button exists, else the command it would send.
  if (auto* b = qobject_cast<QAbstractButton*>(WidgetOf(item(h, a.press))); b && b->isEnabled())
    b->click();
  else
    send_command(h, a.press, kButtonClicked);
}

// A press may leave the dialog open, for instance when the procedure rejects the input. Further
// answers are then used, but only ones that name this dialog, so an unnamed answer stays for
// whatever opens next. With the limit of 16, at most 17 answers are applied. A dialog still open
// afterwards is cancelled when there is no screen, and left to the user otherwise.
void AnswerDialog(Hwnd h, const std::string& name, ScriptedAnswer a) {
  ApplyAnswer(h, a);
  for (int n = 0; n < kMaxReanswers; ++n) {
    // Looked up afresh each round, since the previous press may have destroyed the widget.
    DialogWidget* d = DialogOf(h);
    if (!d || d->ended) return;
    ScriptedAnswer more;
    if (!ScriptTake(name, more, true)) break;
    ApplyAnswer(h, more);
  }
  DialogWidget* d = DialogOf(h);
  if (!d || d->ended || !is_headless()) return;
  std::fprintf(stderr, "%s: still open after the scripted answer; cancelled\n", name.c_str());
  d->CancelPath();
  // A procedure can handle the cancel command and keep the dialog open; without a screen nobody
  // could close it, so it is ended by force.
  if (Lookup(h) && !d->ended) end_dialog(h, kIdCancel);
}

}  // namespace

// True from before InitDialog until end_dialog, so it already holds while the procedure is
// initialising.
bool IsModalRunning(Hwnd dlg) {
  DialogWidget* d = DialogOf(dlg);
  return d && d->modal_run && !d->ended;
}

bool ScriptTake(const std::string& name, ScriptedAnswer& out, bool exact_only) {
  auto& q = Script().queue;
  if (q.empty()) return false;
  const std::string& expect = q.front().expect;
  // Only the front answer is examined, and a mismatch leaves it in place, holding back those
  // behind it. With "DLG_INPUT" at the front, a message box gets nothing. An empty expect matches
  // any name unless exact_only is set.
  if (expect.empty() ? exact_only : expect != name) return false;
  out = std::move(q.front());
  q.pop_front();
  return true;
}

void ScriptSeen(std::string entry) { Script().seen.push_back(std::move(entry)); }

// Multiplies before dividing to keep precision: with an average width of 7, 50 units give 350 / 4
// = 87 pixels.
int DluX(int units) { return units * dialog_base_units().avg_char_width / 4; }
int DluY(int units) { return units * dialog_base_units().height / 8; }

}  // namespace detail

using namespace detail;

FontMetrics dialog_base_units() {
  EnsureApp();
  QFontMetrics fm(QApplication::font());
  // The average of the letters, rounded, as dialog units were always measured.
  int avg = (fm.horizontalAdvance(
                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 26 +
             1) /
            2;
  return {std::max(1, avg), std::max(1, fm.height())};
}

int run_dialog(const DialogTemplate& t, Hwnd parent, DialogProc proc) {
  Hwnd h = BuildDialog(t, parent, std::move(proc));
  DialogWidget* d = DialogOf(h);
  if (!d) return -1;
  const std::string name = t.name ? t.name : "";
  // The procedure or a parent's destruction may delete the widget at any point below; the guard
  // turns null then, where d would dangle.
  QPointer<DialogWidget> guard(d);
  // Set before InitDialog so that an end_dialog call made there only records the result and leaves
  // the window for this function to read and destroy.
  d->modal_run = true;
  ScriptSeen(name);
  Message init;
  init.type = Msg::InitDialog;
  Deliver(h, init);
  ScriptedAnswer answer;
  // Taken after InitDialog, so message boxes opened during initialisation use up the answers
  // queued ahead of this one.
  const bool scripted = ScriptTake(name, answer);
  if (guard && !d->ended) {
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    if (scripted) {
      // The zero timer fires once the loop below is running, so the answer meets a shown dialog
      // and end_dialog has a loop to stop. With d as context it is dropped if the dialog is
      // deleted first.
      QTimer::singleShot(0, d, [h, name, answer]() { AnswerDialog(h, name, answer); });
    } else if (is_headless()) {
      QTimer::singleShot(0, d, [h, name]() {
        std::fprintf(stderr, "%s: no screen and no scripted answer; cancelled\n", name.c_str());
        if (DialogWidget* dw = DialogOf(h)) {
          dw->CancelPath();
          if (Lookup(h) && !dw->ended) end_dialog(h, kIdCancel);
        }
      });
    }
    QEventLoop loop;
    d->loop = &loop;
    // Ends the wait when the widget is deleted without end_dialog; otherwise the loop would have
    // nothing left to stop it.
    QObject::connect(d, &QObject::destroyed, &loop, &QEventLoop::quit);
    const LoopTurn turn;
    loop.exec();
    if (guard) d->loop = nullptr;
  }
  int result = guard ? d->result : kIdCancel;
  if (guard && Lookup(h)) destroy_window(h);
  return result;
}

Hwnd create_dialog(const DialogTemplate& t, Hwnd parent, DialogProc proc) {
  Hwnd h = BuildDialog(t, parent, std::move(proc));
  DialogWidget* d = DialogOf(h);
  if (!d) return kNoWindow;
  Message init;
  init.type = Msg::InitDialog;
  Deliver(h, init);
  // The procedure may have ended or destroyed the dialog during InitDialog. The lookup comes first
  // because d must not be read once the window is gone.
  if (!Lookup(h) || d->ended) return kNoWindow;
  // Shown without taking the focus from the window the user is in.
  d->setAttribute(Qt::WA_ShowWithoutActivating);
  ShowTopLevel(d, true);
  return h;
}

void end_dialog(Hwnd dlg, int result) {
  DialogWidget* d = DialogOf(dlg);
  if (!d) return;
  d->ended = true;
  d->result = result;
  d->hide();
  // A modal dialog is only hidden and its loop stopped, because run_dialog still has to read the
  // result. With no loop yet, run_dialog sees ended and skips showing it.
  if (d->modal_run) {
    if (d->loop) d->loop->exit(0);
  } else {
    destroy_window(dlg);
  }
}

void centre_window(Hwnd dlg, Hwnd over) {
  QWidget* d = TopOf(dlg);
  if (!d) return;
  d = d->window();
  QRect target;
  // A hidden or minimised owner gives no useful position, so the primary screen's available area
  // is used instead.
  if (QWidget* o = TopOf(over); o && o->window()->isVisible() && !o->window()->isMinimized())
    target = o->window()->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    target = s->availableGeometry();
  else
    return;
  QRect r = d->frameGeometry();
  r.moveCenter(target.center());
  d->move(std::max(0, r.left()), std::max(0, r.top()));  // never off the top or left edge
}

// ---------------------------------------------------------------------------------------------
// Message boxes

namespace {
// Carries the id next to the Qt role, because Qt may arrange buttons by role in an order that
// differs from this list.
struct MbButton {
  int id;
  std::string text;
  QMessageBox::ButtonRole role;
};

MessageBoxTexts g_box_texts;
}  // namespace

void set_message_box_texts(const MessageBoxTexts& texts) { g_box_texts = texts; }

namespace {

std::vector<MbButton> ButtonsFor(unsigned flags) {
  const MessageBoxTexts& s = g_box_texts;
  const MbButton ok{kIdOk, s.ok, QMessageBox::AcceptRole};
  const MbButton cancel{kIdCancel, s.cancel, QMessageBox::RejectRole};
  const MbButton yes{kIdYes, s.yes, QMessageBox::YesRole};
  const MbButton no{kIdNo, s.no, QMessageBox::NoRole};
  const MbButton retry{kIdRetry, s.retry, QMessageBox::AcceptRole};
  const MbButton abort{kIdAbort, s.abort, QMessageBox::RejectRole};
  const MbButton ignore{kIdIgnore, s.ignore, QMessageBox::AcceptRole};
  switch (flags & kMbButtonsMask) {
    case kMbOkCancel:
      return {ok, cancel};
    case kMbAbortRetryIgnore:
      return {abort, retry, ignore};
    case kMbYesNoCancel:
      return {yes, no, cancel};
    case kMbYesNo:
      return {yes, no};
    case kMbRetryCancel:
      return {retry, cancel};
    // Covers kMbOk and the button values that have no case, so the list is never empty and index 0
    // is always valid.
    default:
      return {ok};
  }
}
}  // namespace

namespace {
// The box as it is shown; its buttons paired with the ids they return.
struct BuiltBox {
  std::unique_ptr<QMessageBox> box;
  std::vector<std::pair<QAbstractButton*, int>> map;
  // Returned when the clicked button matches none in the map. It starts as the default button's id
  // and becomes Cancel, or the single button's id, when the box has one.
  int escape_id = kIdOk;
};

BuiltBox BuildMessageBox(Hwnd parent, std::string_view text, std::string_view caption,
                         unsigned flags) {
  std::vector<MbButton> buttons = ButtonsFor(flags);
  std::size_t def = (flags & kMbDefButton3) ? 2 : (flags & kMbDefButton2) ? 1 : 0;
  // A default beyond the last button falls back to the first: kMbDefButton3 on a Yes/No box asks
  // for index 2 of 2 and gets Yes.
  if (def >= buttons.size()) def = 0;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & kMbIconMask) {
    case kMbIconStop:
      icon = QMessageBox::Critical;
      break;
    case kMbIconQuestion:
      icon = QMessageBox::Question;
      break;
    case kMbIconExclamation:
      icon = QMessageBox::Warning;
      break;
    case kMbIconInformation:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QWidget* pw = TopOf(parent) ? TopOf(parent)->window() : nullptr;
  BuiltBox b;
  // The text may name a file as the server sent it: decoded as the lists show it.
  b.box = std::make_unique<QMessageBox>(icon, DisplayQ(caption), DisplayQ(text),
                                        QMessageBox::NoButton, pw);
  // Keeps Qt from treating text that looks like HTML as rich text, so names and messages appear
  // exactly as given.
  b.box->setTextFormat(Qt::PlainText);
  QAbstractButton* escape = nullptr;
  b.escape_id = buttons[def].id;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* pb = b.box->addButton(QString::fromStdString(buttons[i].text), buttons[i].role);
    b.map.emplace_back(pb, buttons[i].id);
    if (i == def) b.box->setDefaultButton(pb);
    if (buttons[i].id == kIdCancel || buttons.size() == 1) {
      escape = pb;
      b.escape_id = buttons[i].id;
    }
  }
  if (escape) b.box->setEscapeButton(escape);
  return b;
}
}  // namespace

int message_box(Hwnd parent, std::string_view text, std::string_view caption, unsigned flags) {
  EnsureApp();
  // Recorded before the outcome is chosen, so scripted, headless and real boxes all leave an
  // entry.
  ScriptSeen("MessageBox:" + std::string(caption) + ":" + std::string(text));
  ScriptedAnswer a;
  if (ScriptTake("MessageBox", a)) {
    if (!a.grab_png.empty()) {
      BuiltBox b = BuildMessageBox(parent, text, caption, flags);
      b.box->show();
      // Lets Qt process the pending show and layout events before the box is grabbed.
      QCoreApplication::processEvents();
      QPixmap pm = b.box->grab();
      if (!pm.isNull()) pm.save(QString::fromStdString(a.grab_png), "PNG");
    }
    // Returned as given, without checking that the box has such a button.
    return a.press;
  }
  if (is_headless()) {
    std::vector<MbButton> buttons = ButtonsFor(flags);
    std::size_t def = (flags & kMbDefButton3) ? 2 : (flags & kMbDefButton2) ? 1 : 0;
    if (def >= buttons.size()) def = 0;
    // A string_view need not end in a null character, so the lengths are passed along with the
    // pointers.
    std::fprintf(stderr, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()),
                 text.data());
    return buttons[def].id;
  }
  BuiltBox b = BuildMessageBox(parent, text, caption, flags);
  const LoopTurn turn;
  b.box->exec();
  QAbstractButton* clicked = b.box->clickedButton();
  for (auto& [pb, id] : b.map)
    if (pb == clicked) return id;
  return b.escape_id;
}

// ---------------------------------------------------------------------------------------------
// The scripting hook

void script_push(ScriptedAnswer a) { Script().queue.push_back(std::move(a)); }
void script_clear() { Script().queue.clear(); }
std::size_t script_pending() { return Script().queue.size(); }
// Refers to the live list, which later dialogs extend and script_clear_seen empties; copy it to
// keep a snapshot.
const std::vector<std::string>& script_seen() { return Script().seen; }
void script_clear_seen() { Script().seen.clear(); }

}  // namespace plat
