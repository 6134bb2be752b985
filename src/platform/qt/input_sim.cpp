// Synthesized input for tests, sent through the toolkit's normal event path.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Turns the program's own key codes, modifier bits and mouse messages into Qt events and delivers
// them synchronously with sendEvent, so a handler has finished when the call returns. The key and
// mouse functions pick a target widget from the handle, redirect it to the widget that really
// handles such input, then build the event through the two translation helpers. A click goes
// through the button's own click(), and a close goes to the top-level window. Where no widget is
// found, nothing is sent.
int QtKey(int key) {
  // Letters and digits map by offset, so 'C' gives Qt::Key_A + 2.
  if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  if (key >= kKeyF1 && key <= kKeyF12) return Qt::Key_F1 + (key - kKeyF1);
  switch (key) {
    case kKeyBack:
      return Qt::Key_Backspace;
    case kKeyTab:
      return Qt::Key_Tab;
    case kKeyReturn:
      return Qt::Key_Return;
    case kKeyEscape:
      return Qt::Key_Escape;
    case kKeySpace:
      return Qt::Key_Space;
    case kKeyPageUp:
      return Qt::Key_PageUp;
    case kKeyPageDown:
      return Qt::Key_PageDown;
    case kKeyEnd:
      return Qt::Key_End;
    case kKeyHome:
      return Qt::Key_Home;
    case kKeyLeft:
      return Qt::Key_Left;
    case kKeyUp:
      return Qt::Key_Up;
    case kKeyRight:
      return Qt::Key_Right;
    case kKeyDown:
      return Qt::Key_Down;
    case kKeyInsert:
      return Qt::Key_Insert;
    case kKeyDelete:
      return Qt::Key_Delete;
    default:
      return key;  // a character code: Qt uses the same for Latin-1 keys
  }
}

Qt::KeyboardModifiers QtModifiers(int bits) {
  Qt::KeyboardModifiers m;
  if (bits & kModShift) m |= Qt::ShiftModifier;
  if (bits & kModCtrl) m |= Qt::ControlModifier;
  if (bits & kModAlt) m |= Qt::AltModifier;
  return m;
}

}  // namespace
}  // namespace detail

using namespace detail;

// A null handle means whichever widget has the focus now.
void simulate_key(Hwnd h, int key, int modifiers, std::string_view text) {
  EnsureApp();
  QWidget* w = h ? WidgetOf(h) : QApplication::focusWidget();
  if (!w) return;
  // Keys go to the widget that would have the focus inside h (a combo's inner edit); a key for
  // a window itself means the window has the focus.
  if (QWidget* fp = w->focusProxy()) w = fp;
  if (Entry* e = Lookup(h); e && !e->is_control) w->setFocus(Qt::OtherFocusReason);
  // The press may run a handler that deletes the widget, such as a dialog closing on Escape, so
  // the release goes out only if the guarded pointer is still set.
  QPointer<QWidget> target(w);
  QKeyEvent press(QEvent::KeyPress, QtKey(key), QtModifiers(modifiers), ToQ(text));
  QCoreApplication::sendEvent(w, &press);
  if (!target) return;
  QKeyEvent release(QEvent::KeyRelease, QtKey(key), QtModifiers(modifiers), ToQ(text));
  QCoreApplication::sendEvent(target, &release);
}

void simulate_mouse(Hwnd h, Msg type, int x, int y, int modifiers) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QPoint p(x, y);
  // Scroll areas handle the mouse in their viewport, so the point moves into its coordinates: with
  // a one-pixel frame, (10, 10) becomes (9, 9).
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(w)) {
    p = sa->viewport()->mapFrom(w, p);
    w = sa->viewport();
  }
  QEvent::Type et = QEvent::MouseButtonPress;
  Qt::MouseButton button = Qt::LeftButton;
  switch (type) {
    case Msg::MouseDown:
      break;
    case Msg::MouseUp:
      et = QEvent::MouseButtonRelease;
      break;
    case Msg::MouseMove:
      et = QEvent::MouseMove;
      button = Qt::NoButton;
      break;
    case Msg::DoubleClick:
      et = QEvent::MouseButtonDblClick;
      break;
    case Msg::RightDown:
      button = Qt::RightButton;
      break;
    case Msg::RightUp:
      et = QEvent::MouseButtonRelease;
      button = Qt::RightButton;
      break;
    default:
      return;
  }
  // Qt reports the buttons down after the event, so a release no longer lists its own button, and
  // a move counts as a hover.
  Qt::MouseButtons held = (et == QEvent::MouseButtonRelease || et == QEvent::MouseMove)
                              ? Qt::MouseButtons()
                              : Qt::MouseButtons(button);
  QMouseEvent e(et, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, QtModifiers(modifiers));
  QCoreApplication::sendEvent(w, &e);
}

void simulate_click(Hwnd button) {
  if (auto* b = qobject_cast<QAbstractButton*>(WidgetOf(button)); b && b->isEnabled()) b->click();
}

void simulate_close(Hwnd h) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QCloseEvent e;
  // This only runs the window's close handling; unlike QWidget::close(), sending the event does
  // not hide the window.
  QCoreApplication::sendEvent(w->window(), &e);
}

}  // namespace plat
