// Top-level windows: a frame (title bar, optional menu bar) around a client widget whose events
// become messages for the window procedure. Also cursors, mouse capture, pixel inversion,
// drops and accelerators.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/list_control.h"
#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// The shape the program set on a widget, and a control's own cursor while it is overridden.
constexpr const char* kShapeProperty = "korvel_cursor_shape";
// The property holds the saved cursor, false when the control had none of its own, and nothing at
// all while no override is in force.
constexpr const char* kOwnCursorProperty = "korvel_own_cursor";

// The position is local to the widget that received the event and rounded to whole pixels. The id
// stays 0, which is how a window's own cursor request differs from one made for a control.
Message MouseMessage(Msg type, const QMouseEvent* e) {
  Message m;
  m.type = type;
  QPoint p = e->position().toPoint();
  m.x = p.x();
  m.y = p.y();
  m.modifiers = ModifierBits(e->modifiers());
  return m;
}

// The inverted bars drawn over a client area while a splitter is dragged. Painting with the
// difference mode over what lies beneath gives the look of an XOR bar.
class InvertOverlay : public QWidget {
 public:
  explicit InvertOverlay(QWidget* parent) : QWidget(parent) {
    // Mouse events go through to what lies beneath, so a drag keeps reaching the client. ControlAt
    // tests the same attribute to pass over this widget.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  // Kept in the coordinates of the widget covered, since invert_rect lays the overlay over its
  // whole area.
  std::vector<QRect> rects;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    // The difference with white turns each channel v into 255 - v: 0xC0 becomes 0x3F. Where two
    // rectangles overlap, the second fill brings the first colour back.
    for (const QRect& r : rects) p.fillRect(r, Qt::white);
  }
};

class ClientWidget : public QWidget {
 public:
  explicit ClientWidget(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held, and the cursor requests made
    // from mouseMoveEvent would stop.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }
  Hwnd handle() const { return HandleOf(this); }
  InvertOverlay* overlay = nullptr;
  // The window's own cursor (set_window_cursor), or the default, when it chose none.
  void ResetCursor() {
    Entry* en = Lookup(handle());
    const QVariant shown = property(kShapeProperty);
    if (en && en->has_cursor) {
      // This runs on mouse moves that the procedure leaves unanswered, so a shape that is already
      // set is not applied again.
      if (!shown.isValid() || shown.toInt() != static_cast<int>(en->cursor))
        ApplyCursor(this, en->cursor);
    } else if (testAttribute(Qt::WA_SetCursor)) {
      // With no cursor of its own the widget shows its parent's. The shape property stays behind,
      // so readers must test WA_SetCursor before they believe it.
      unsetCursor();
    }
  }
  // The control under a point of the client area (shown or not yet), nullptr for none.
  QWidget* ControlAt(QPoint p) const {
    // Looks at direct children alone. isHidden() is used because isVisible() would also be false
    // for every control of a window not shown yet.
    for (QObject* o : children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && !w->isHidden() && !w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
          w->geometry().contains(p) && HandleOf(w))
        return w;
    }
    return nullptr;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    Canvas c;
    c.impl = &p;
    Message m;
    m.type = Msg::Paint;
    m.canvas = &c;
    Deliver(handle(), m);
  }
  void resizeEvent(QResizeEvent* e) override {
    Message m;
    m.type = Msg::Size;
    m.x = e->size().width();
    m.y = e->size().height();
    QWidget* top = window();
    // Minimised is tested first because a window can carry both states at once: one minimised from
    // its maximised size must report kSizeMinimized.
    m.param = top->isMinimized()   ? kSizeMinimized
              : top->isMaximized() ? kSizeMaximized
                                   : kSizeRestored;
    // The overlay has to follow the client, or bars beyond its old size would be cut off.
    if (overlay) overlay->setGeometry(rect());
    Deliver(handle(), m);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      Deliver(handle(), MouseMessage(Msg::MouseDown, e));
    else if (e->button() == Qt::RightButton)
      Deliver(handle(), MouseMessage(Msg::RightDown, e));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Deliver(handle(), MouseMessage(Msg::MouseUp, e));
    if (e->button() == Qt::RightButton) Deliver(handle(), MouseMessage(Msg::RightUp, e));
  }
  // Qt sends this event in place of the second press. A quick second right click is therefore
  // reported as another RightDown, while a left double click gives MouseDown, MouseUp,
  // DoubleClick, MouseUp.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      Deliver(handle(), MouseMessage(Msg::DoubleClick, e));
    else if (e->button() == Qt::RightButton)
      Deliver(handle(), MouseMessage(Msg::RightDown, e));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    Hwnd h = handle();
    // A move a control passed on was a cursor request over that control already.
    const bool own_area = mouseGrabber() == this || !ControlAt(e->position().toPoint());
    // While the client has grabbed the mouse, as in a splitter drag, it decides the cursor even
    // above a control.
    if (own_area) {
      Message sc = MouseMessage(Msg::SetCursor, e);
      // While this is set, a set_cursor call made by the procedure changes this widget instead of
      // the whole program. It must be cleared right after delivery.
      cursor_target_ = this;
      bool set = Deliver(h, sc);
      cursor_target_ = nullptr;
      if (!set) ResetCursor();
    }
    Deliver(h, MouseMessage(Msg::MouseMove, e));
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Keys a focused control passed on are not the window's: it sees only its own.
    QWidget* fw = QApplication::focusWidget();
    if (fw && fw != this && isAncestorOf(fw)) {
      QWidget::keyPressEvent(e);
      return;
    }
    Hwnd h = handle();
    Message m;
    m.type = Msg::KeyDown;
    m.param = KeyCode(e->key());
    m.modifiers = ModifierBits(e->modifiers());
    // A handled KeyDown suppresses the Char. A key without a code skips KeyDown: "<" gives 0 in
    // KeyCode and arrives as Char with param 0x3C alone.
    bool done = m.param != 0 && Deliver(h, m);
    if (!done && !e->text().isEmpty()) {
      Message c;
      c.type = Msg::Char;
      // Conversion to UCS-4 joins a surrogate pair, so a character outside the basic plane arrives
      // as one code, not as two halves.
      c.param = long(e->text().toUcs4().value(0));
      c.text = FromQ(e->text());
      c.modifiers = m.modifiers;
      done = Deliver(h, c);
    }
    if (!done) QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent*) override {
    Message m;
    m.type = Msg::SetFocus;
    Deliver(handle(), m);
  }
  void focusOutEvent(QFocusEvent*) override {
    Message m;
    m.type = Msg::KillFocus;
    Deliver(handle(), m);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The right button is the program's own (Msg::RightDown, Msg::RightUp); only the menu key
    // asks for a context menu.
    if (e->reason() == QContextMenuEvent::Mouse) return;
    Hwnd h = handle();
    Message m;
    m.type = Msg::ContextMenu;
    m.code = 1;
    m.x = e->globalPos().x();
    m.y = e->globalPos().y();
    if (Deliver(h, m)) return;
    // Looked up after the delivery, because the handler may have closed the window; there is no
    // entry then and no menu.
    Entry* en = Lookup(h);
    if (!en || en->system_menu.empty()) return;
    // No system menu on Linux desktops: its extra items live in the context menu.
    Hmenu menu = create_popup_menu();
    for (auto& [id, text] : en->system_menu) menu_append(menu, id, text);
    track_popup(menu, h, e->globalPos().x(), e->globalPos().y());
    destroy_menu(menu);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Any URL is let in at this stage, web addresses too. dropEvent sorts out those that are not
    // local files.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }

 public:
  void dropEvent(QDropEvent* e) override {
    Message m;
    m.type = Msg::DropFiles;
    QPoint p = e->position().toPoint();
    m.x = p.x();
    m.y = p.y();
    // A drag of this program's own does not wait for its files: the program knows when they come.
    const QList<QUrl>* own = detail::OwnDragUrls(e->mimeData());
    for (const QUrl& u : own != nullptr ? *own : e->mimeData()->urls())
      if (u.isLocalFile()) m.files.push_back(FromQ(QFileInfo(u.toLocalFile()).absoluteFilePath()));
    if (m.files.empty()) return;
    if (e->mimeData()->hasFormat(ToQ(kOwnDragFormat)))
      m.text = e->mimeData()->data(ToQ(kOwnDragFormat)).toStdString();
    QWidget* over = childAt(p);
    Entry* ctrl = Lookup(OwningHandle(over));
    m.id = (ctrl && ctrl->is_control && over != this) ? ctrl->id : -1;
    e->setDropAction(Qt::CopyAction);
    e->accept();
    Deliver(handle(), m);
  }

 public:
  // The widget a cursor request is being made for, null outside such a request. It is shared by
  // all client widgets, and set_cursor reads it to choose between this widget and the whole
  // program.
  static QWidget* cursor_target_;
  // True when the target belongs to a control, whose own cursor set_cursor must save before it
  // replaces it.
  static bool target_is_control_;
};
QWidget* ClientWidget::cursor_target_ = nullptr;
bool ClientWidget::target_is_control_ = false;

// The window manager's frame around a window, once it has drawn one; the last one seen is the
// best guess for a window not yet framed.
QSize g_frame_margins;

// The frame has no handle: the client inside is what gets registered. The frame turns its close,
// move and state events into messages for the client's handle and keeps the outer geometry right.
class FrameWidget : public QWidget {
 public:
  FrameWidget() : QWidget(nullptr, Qt::Window) {}
  // Becomes null when the client is deleted, and is null until create_window fills it in. The
  // event handlers below check it for that reason.
  QPointer<ClientWidget> client;

  // Outer geometry, as placements are stored: the frame is taken off the size. Before the window
  // manager has framed the window the frame is guessed, and the size is corrected once it has.
  void SetOuterGeometry(const QRect& r) {
    move(r.topLeft());
    // The margins are the total the frame adds in each direction. If it adds 10 by 38, a request
    // for 500 by 440 leaves 490 by 402 for the widget.
    const QSize margins = FrameKnown() ? frameGeometry().size() - size() : g_frame_margins;
    resize((r.size() - margins).expandedTo(QSize(1, 1)));
    // A request made with the frame known is final and also cancels an older one that was still
    // waiting.
    pending_outer_ = FrameKnown() ? QRect() : r;
  }

 protected:
  bool event(QEvent* e) override {
    // The base class goes first, so that the geometry FitPendingOuter reads already reflects this
    // event.
    const bool done = QWidget::event(e);
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::WindowStateChange:
        FitPendingOuter();
        break;
      default:
        break;
    }
    return done;
  }

 private:
  // Until the window manager has decorated the window, frameGeometry() equals the plain geometry;
  // a difference in size is the sign that the frame exists.
  bool FrameKnown() const { return isVisible() && frameGeometry().size() != size(); }
  void FitPendingOuter() {
    if (!pending_outer_.isValid() || !FrameKnown()) return;
    // In these states the size is not the placement's. The request stays pending and is tried
    // again when the window is restored.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    // Kept for the next window, whose size SetOuterGeometry must guess before its own frame is
    // drawn.
    g_frame_margins = frameGeometry().size() - size();
    const QSize inner = (pending_outer_.size() - g_frame_margins).expandedTo(QSize(1, 1));
    // A window first shown maximised comes back to its placement when restored.
    if (pos() != pending_outer_.topLeft()) move(pending_outer_.topLeft());
    // Cleared before resize(), because the Resize event comes back here through event() and would
    // start the fit again while a placement was still pending.
    pending_outer_ = QRect();
    if (inner != size()) resize(inner);
  }
  QRect pending_outer_;  // the outer placement still to be reached, invalid when none

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Qt must not close the window by itself. The procedure decides: true keeps it open, false
    // leads to destroy_window.
    e->ignore();
    Hwnd h = client ? HandleOf(client) : kNoWindow;
    if (!h) return;
    Message m;
    m.type = Msg::Close;
    if (!Deliver(h, m)) destroy_window(h);
  }
  void moveEvent(QMoveEvent* e) override {
    Hwnd h = client ? HandleOf(client) : kNoWindow;
    Message m;
    m.type = Msg::Move;
    // For a top-level window Qt gives the position without the frame, while window_rect reports
    // the frame's corner; the two differ by the decoration.
    m.x = e->pos().x();
    m.y = e->pos().y();
    Deliver(h, m);
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !client) return;
    Message m;
    // Minimising may leave the client's size as it was, so resizeEvent alone would miss it. A
    // change that also resizes the client can give the procedure two Size messages.
    m.type = Msg::Size;
    m.x = client->width();
    m.y = client->height();
    m.param = isMinimized() ? kSizeMinimized : isMaximized() ? kSizeMaximized : kSizeRestored;
    Deliver(HandleOf(client), m);
  }
};

// Accelerators are matched before any widget sees the key, as the old message loop did.
class AcceleratorFilter : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    // Sees the events of the whole application. A key press also passes through the native window
    // object; looking at widgets alone keeps it from being matched there first.
    if (ev->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
    auto* ke = static_cast<QKeyEvent*>(ev);
    QWidget* top = static_cast<QWidget*>(obj)->window();
    Hwnd h = AcceleratorOwner(top);
    Entry* e = Lookup(h);
    // A window's own table comes first. The owner's is borrowed when the own one is empty and the
    // owner still exists, and the command then goes to the owner. The owner's own accel_owner is
    // not followed.
    if (e && e->accels.empty() && Lookup(e->accel_owner)) {
      h = e->accel_owner;
      e = Lookup(h);
    }
    if (!e || e->accels.empty()) return false;
    int key = KeyCode(ke->key());
    int mods = ModifierBits(ke->modifiers());
    char32_t ch = ke->text().isEmpty() ? 0 : ke->text().toUcs4().value(0);
    for (const Accelerator& a : e->accels) {
      // Character entries ignore the modifiers, since "<" may need Shift on one keyboard and not
      // on another. Key entries need an exact match: Ctrl+C does not fire for Ctrl+Shift+C, whose
      // bits are 3 and not 2.
      bool hit = a.is_char ? (ch != 0 && char32_t(a.key) == ch)
                           : (key != 0 && a.key == key && a.modifiers == mods);
      if (!hit) continue;
      Message m;
      m.type = Msg::Command;
      m.id = a.command;
      m.code = kAccelerator;
      Deliver(h, m);
      // The key is swallowed whether or not the procedure handled the command. Leaving at once
      // also matters because the handler may have replaced the table this loop walks.
      return true;
    }
    return false;
  }
  static Hwnd AcceleratorOwner(QWidget* top) {
    // The frame is the Qt window but the client carries the handle, so a step inwards is needed.
    // Other top-level widgets are looked up directly.
    if (auto* f = dynamic_cast<FrameWidget*>(top)) return f->client ? HandleOf(f->client) : 0;
    return HandleOf(top);
  }
};

void InstallAcceleratorFilter() {
  static AcceleratorFilter* filter = nullptr;
  if (filter) return;
  filter = new AcceleratorFilter;
  // The application owns the filter and deletes it. A second install would deliver each command
  // twice if the first did not swallow the key, hence the early return above.
  filter->setParent(EnsureApp());
  EnsureApp()->installEventFilter(filter);
}

QCursor MyWaitCursor() {
  // An hourglass of our own, drawn once.
  static QCursor cursor = [] {
    // Drawn in device pixels, so a scaled screen shows it sharp and at its usual size.
    const qreal ratio = qApp->devicePixelRatio();
    // At a ratio of 2 the pixmap is 64 by 64 device pixels, while the drawing below keeps to its
    // 32 by 32 coordinates.
    QPixmap pm(int(32 * ratio), int(32 * ratio));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawRect(8, 3, 16, 3);
    p.drawRect(8, 26, 16, 3);
    QPolygon glass;
    // The outline passes through (16, 16) twice, which makes two triangles that meet at the waist.
    glass << QPoint(10, 6) << QPoint(22, 6) << QPoint(16, 16) << QPoint(22, 26) << QPoint(10, 26)
          << QPoint(16, 16);
    p.drawPolygon(glass);
    p.setBrush(QColor(0x80, 0x60, 0x20));
    p.setPen(Qt::NoPen);
    QPolygon sand;
    sand << QPoint(12, 25) << QPoint(20, 25) << QPoint(16, 19);
    p.drawPolygon(sand);
    p.end();
    return QCursor(pm, 16, 16);
  }();
  return cursor;
}

QCursor CursorFor(CursorShape c) {
  switch (c) {
    case CursorShape::Wait:
      return QCursor(Qt::WaitCursor);
    case CursorShape::SplitH:
      return QCursor(Qt::SplitHCursor);
    case CursorShape::SplitV:
      return QCursor(Qt::SplitVCursor);
    case CursorShape::MyWait:
      return MyWaitCursor();
    case CursorShape::Arrow:
      break;
  }
  return QCursor(Qt::ArrowCursor);
}

// Qt stacks override cursors. This flag keeps the stack at most one deep, so that a single restore
// brings the normal cursors back.
bool override_cursor_set = false;
QPointer<QWidget> captured;

}  // namespace

void ApplyCursor(QWidget* w, CursorShape c) {
  if (!w) return;
  w->setCursor(CursorFor(c));
  // The shape is recorded because a QCursor made from a pixmap cannot be turned back into a
  // CursorShape; ResetCursor and cursor_shape read it here.
  w->setProperty(kShapeProperty, static_cast<int>(c));
}

namespace {
// A control's own cursor (an edit's text cursor) is kept aside while the window's choice
// shows, and comes back when the window chooses none.
void SetCursorOverride(QWidget* w, bool on) {
  if (!w) return;
  const QVariant own = w->property(kOwnCursorProperty);
  if (on && !own.isValid()) {
    // Saved on the first override alone. Saving again on a later one would take the window's
    // choice for the control's own cursor.
    w->setProperty(kOwnCursorProperty, w->testAttribute(Qt::WA_SetCursor)
                                           ? QVariant::fromValue(w->cursor())
                                           : QVariant(false));
  } else if (!on && own.isValid()) {
    if (own.typeId() == QMetaType::QCursor)
      w->setCursor(own.value<QCursor>());
    else
      w->unsetCursor();
    // Setting an invalid value removes a dynamic property, so the next override saves afresh and
    // cursor_shape no longer reports the window's choice.
    w->setProperty(kOwnCursorProperty, QVariant());
    w->setProperty(kShapeProperty, QVariant());
  }
}
}  // namespace

void ControlSetCursor(QWidget* over, Hwnd control, QPoint pos) {
  Entry* ce = Lookup(control);
  if (!ce || !over) return;
  QWidget* parent = WidgetOf(ce->parent);
  if (!parent) return;
  // `over` may be an inner part of the control, such as a viewport, so its point is mapped to the
  // coordinates the parent's procedure works in.
  const QPoint p = over->mapTo(parent, pos);
  Message m;
  m.type = Msg::SetCursor;
  // This is the control's handle, not its control id.
  m.id = control;
  m.x = p.x();
  m.y = p.y();
  // The procedure may destroy the control during delivery. The guarded pointer is null then, and
  // SetCursorOverride does nothing.
  QPointer<QWidget> target(over);
  ClientWidget::cursor_target_ = over;
  ClientWidget::target_is_control_ = true;
  const bool set = Deliver(ce->parent, m);
  ClientWidget::cursor_target_ = nullptr;
  ClientWidget::target_is_control_ = false;
  if (set) return;
  SetCursorOverride(target, false);
  // The control shows its window's own cursor then, never the window's last choice for a point
  // of its own area.
  if (auto* client = dynamic_cast<ClientWidget*>(WidgetOf(ce->parent))) client->ResetCursor();
}

int KeyCode(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return kKeyF1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace:
      return kKeyBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both become kKeyTab, and the Shift bit in the
    // modifiers tells them apart.
    case Qt::Key_Backtab:
      return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Insert:
      return kKeyInsert;
    case Qt::Key_Delete:
      return kKeyDelete;
    case Qt::Key_Shift:
      // The codes for Shift, Control and Alt are not in the Key enum; key_down takes the same
      // three values.
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    default:
      // Zero means no code: keyPressEvent then sends no KeyDown, and key entries in an accelerator
      // table cannot match.
      return 0;
  }
}

// Other Qt bits are dropped, the keypad bit among them, so a digit from the keypad matches the
// same accelerator as one from the main row.
int ModifierBits(Qt::KeyboardModifiers m) {
  int bits = 0;
  if (m & Qt::ShiftModifier) bits |= kModShift;
  if (m & Qt::ControlModifier) bits |= kModCtrl;
  if (m & Qt::AltModifier) bits |= kModAlt;
  return bits;
}

QWidget* TopOf(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return nullptr;
  // A control stands for itself; a window's handle belongs to its client, so the frame around it
  // is returned. Showing and raising must act on the frame.
  return e->is_control ? e->widget.data() : e->widget->window();
}

Hwnd OwningHandle(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (Hwnd h = HandleOf(w)) return h;
  return kNoWindow;
}

}  // namespace detail

using namespace detail;

Hwnd create_window(const WindowSpec& desc) {
  EnsureApp();
  InstallAcceleratorFilter();
  auto frame = std::make_unique<FrameWidget>();
  frame->setObjectName(ToQ(desc.class_name));
  frame->setWindowTitle(ToQ(desc.title));
  auto* layout = new QVBoxLayout(frame.get());
  // Without margins the client fills the frame's inside except for a menu bar, so the outer size
  // less the decoration is what the client gets.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* client = new ClientWidget(frame.get());
  layout->addWidget(client);
  frame->client = client;
  QPalette pal = client->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(desc.background));
  client->setPalette(pal);
  client->setAutoFillBackground(true);
  client->setAcceptDrops(desc.accept_drops);
  frame->SetOuterGeometry(QRect(desc.x, desc.y, desc.w, desc.h));
  Entry e;
  e.proc = desc.proc;
  Hwnd h = Register(client, std::move(e));
  frame.release();  // owned through the handle table; deleted by destroy_window
  // Create is sent after registration, so the handler can already use the handle to add controls.
  // The window is still hidden; show_window brings it up.
  Message m;
  m.type = Msg::Create;
  Deliver(h, m);
  return h;
}

void show_window(Hwnd h, ShowCmd cmd) {
  QWidget* w = TopOf(h);
  if (!w) return;
  switch (cmd) {
    case ShowCmd::Hide:
      w->hide();
      break;
    case ShowCmd::Normal:
      w->showNormal();
      break;
    case ShowCmd::Minimized:
      w->showMinimized();
      break;
    case ShowCmd::Maximized:
      w->showMaximized();
      break;
    case ShowCmd::Restore:
      // showNormal() clears the minimised and maximised states together, so a window that was
      // maximised before it was minimised comes back at normal size.
      w->showNormal();
      break;
  }
}

bool is_minimized(Hwnd h) {
  QWidget* w = TopOf(h);
  return w && w->isMinimized();
}
bool is_maximized(Hwnd h) {
  QWidget* w = TopOf(h);
  return w && w->isMaximized();
}
bool is_visible(Hwnd h) {
  QWidget* w = WidgetOf(h);
  // Qt counts a minimised window as visible, and a control as not visible while its window is
  // hidden.
  return w && w->isVisible();
}

Rect window_rect(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return {};
  if (e->is_control) {
    QRect g = e->widget->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  QRect g = e->widget->window()->frameGeometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

Size client_size(Hwnd h) {
  QWidget* w = WidgetOf(h);
  if (!w) return {};
  return {w->width(), w->height()};
}

void set_window_rect(Hwnd h, const Rect& r) {
  Entry* e = Lookup(h);
  if (!e) return;
  if (e->is_control) {
    e->widget->setGeometry(r.x, r.y, r.w, r.h);
    return;
  }
  QWidget* top = e->widget->window();
  if (auto* frame = dynamic_cast<FrameWidget*>(top)) {
    frame->SetOuterGeometry(QRect(r.x, r.y, r.w, r.h));
    return;
  }
  // Outer geometry: take the frame decoration off the requested size.
  QRect fg = top->frameGeometry(), g = top->geometry();
  // For top-level windows without a FrameWidget the decoration is measured as it stands now; it is
  // 0 before the window is framed, and no later correction follows.
  int dw = fg.width() - g.width(), dh = fg.height() - g.height();
  top->move(r.x, r.y);
  top->resize(std::max(1, r.w - dw), std::max(1, r.h - dh));
}

Hwnd parent_of(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return kNoWindow;
  // A parent that has been destroyed is reported as none, not as a dead handle.
  return Lookup(e->parent) ? e->parent : kNoWindow;
}

void set_foreground(Hwnd h) {
  QWidget* w = TopOf(h);
  if (!w || is_headless()) return;
  w->raise();
  w->activateWindow();
}

void detail::ShowTopLevel(QWidget* top, bool on) {
  if (!on || top->isVisible() || !top->testAttribute(Qt::WA_ShowWithoutActivating) ||
      !is_headless()) {
    top->setVisible(on);
    return;
  }
  QPointer<QWidget> active = QApplication::activeWindow();
  top->setVisible(true);
  // Offscreen activates the shown window by a queued event; this request is queued after it.
  if (active && active != top) active->activateWindow();
}

void activate_window(Hwnd h) {
  QWidget* w = TopOf(h);
  if (!w || !w->isVisible()) return;
  w->activateWindow();
}

Hwnd active_window() {
  EnsureApp();
  QWidget* top = QApplication::activeWindow();
  if (!top) return kNoWindow;
  if (Hwnd h = HandleOf(top)) return h;  // a dialog
  if (auto* frame = dynamic_cast<FrameWidget*>(top); frame && frame->client)
    return HandleOf(frame->client);
  return kNoWindow;
}

Rect screen_rect() {
  EnsureApp();
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 1024, 768};
  QRect g = s->availableGeometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void accept_drops(Hwnd h, bool on) {
  if (QWidget* w = WidgetOf(h)) w->setAcceptDrops(on);
}

void set_system_menu_items(Hwnd h, const std::vector<std::pair<int, std::string>>& items) {
  if (Entry* e = Lookup(h)) e->system_menu = items;
}

void set_menu_bar(Hwnd h, Hmenu bar) {
  Entry* e = Lookup(h);
  if (!e || e->is_control) return;
  auto* frame = dynamic_cast<FrameWidget*>(e->widget->window());
  if (!frame || !frame->layout()) return;
  if (QWidget* old = frame->layout()->menuBar()) {
    frame->layout()->setMenuBar(nullptr);
    // Deletion waits for the event loop, since this call may come from a command of the very bar
    // being replaced.
    old->deleteLater();
  }
  std::unique_ptr<QMenu> source(MenuOf(bar));
  // The old bar is gone by now, so a handle that yields no menu leaves the window without a bar.
  if (!source) return;
  auto* mb = new QMenuBar(frame);
  for (QAction* a : source->actions()) {
    // `source` is deleted at the end of this function along with its children; actions and
    // submenus must belong to the new bar before that.
    a->setParent(mb);
    mb->addAction(a);
    // The flags are passed on because setParent() without them would turn the popup into an
    // ordinary embedded child.
    if (QMenu* sub = a->menu()) sub->setParent(mb, sub->windowFlags());
  }
  // The handle is captured rather than a pointer, so the window is looked up anew for each
  // command.
  QObject::connect(mb, &QMenuBar::triggered, [h](QAction* a) {
    if (!a->data().isValid()) return;
    Message m;
    m.type = Msg::Command;
    m.id = a->data().toInt();
    m.code = kMenuCommand;
    Deliver(h, m);
  });
  frame->layout()->setMenuBar(mb);
}

void set_accelerators(Hwnd h, const std::vector<Accelerator>& table) {
  InstallAcceleratorFilter();
  if (Entry* e = Lookup(h)) e->accels = table;
}

void set_accelerator_owner(Hwnd window, Hwnd owner) {
  InstallAcceleratorFilter();
  // Kept as a handle and checked at each key press, so the owner may close before this window
  // does.
  if (Entry* e = Lookup(window)) e->accel_owner = owner;
}

void invalidate(Hwnd h) {
  if (QWidget* w = WidgetOf(h)) w->update();
}

void update_now(Hwnd h) {
  if (QWidget* w = WidgetOf(h)) w->repaint();
}

void invert_rect(Hwnd h, const Rect& r) {
  auto* client = dynamic_cast<ClientWidget*>(WidgetOf(h));
  QWidget* w = WidgetOf(h);
  if (!w) return;
  InvertOverlay* ov = nullptr;
  if (client) {
    // A client remembers its overlay, which its resizeEvent keeps in size. For other widgets it is
    // found among the children.
    if (!client->overlay) client->overlay = new InvertOverlay(client);
    ov = client->overlay;
  } else {
    for (QObject* o : w->children())
      if (auto* found = dynamic_cast<InvertOverlay*>(o)) ov = found;
    if (!ov) ov = new InvertOverlay(w);
  }
  QRect q(r.x, r.y, r.w, r.h);
  // An exact match removes the bar, anything else adds one. Moving a drag bar therefore takes two
  // calls: the old rectangle, then the new one.
  auto it = std::find(ov->rects.begin(), ov->rects.end(), q);
  if (it != ov->rects.end())
    ov->rects.erase(it);
  else
    ov->rects.push_back(q);
  ov->setGeometry(w->rect());
  // Controls created after the overlay would otherwise lie above it and hide the bars.
  ov->raise();
  ov->setVisible(!ov->rects.empty());
  ov->update();
}

void set_cursor(CursorShape c) {
  EnsureApp();
  if (ClientWidget::cursor_target_) {
    // A control keeps its own cursor aside while its window's choice shows.
    if (ClientWidget::target_is_control_) SetCursorOverride(ClientWidget::cursor_target_, true);
    // This must follow the saving step above, which reads the cursor the control still has.
    ApplyCursor(ClientWidget::cursor_target_, c);
    return;
  }
  // Outside a set-cursor request the shape holds for the whole program until changed back.
  if (override_cursor_set) {
    QApplication::restoreOverrideCursor();
    override_cursor_set = false;
  }
  // Arrow outside a request means no override at all: each widget then shows its own cursor again.
  if (c != CursorShape::Arrow) {
    QApplication::setOverrideCursor(CursorFor(c));
    override_cursor_set = true;
  }
}

CursorShape cursor_shape(Hwnd h) {
  QWidget* w = WidgetOf(h);
  // Lists and multi-line edits show their cursor on the viewport, so the search starts there and
  // climbs.
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(w)) w = sa->viewport();
  // The pointer shows the shape of the nearest widget that has one of its own.
  for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!w->testAttribute(Qt::WA_SetCursor)) continue;
    const QVariant shape = w->property(kShapeProperty);
    // A cursor that was not set through ApplyCursor has no recorded shape, an edit's text cursor
    // for example, and is reported as Arrow.
    return shape.isValid() ? static_cast<CursorShape>(shape.toInt()) : CursorShape::Arrow;
  }
  return CursorShape::Arrow;
}

void set_window_cursor(Hwnd h, CursorShape c) {
  Entry* e = Lookup(h);
  if (!e) return;
  // Recorded as well as applied, so that ResetCursor can return to it after the procedure has
  // shown another shape for some point.
  e->has_cursor = true;
  e->cursor = c;
  ApplyCursor(e->widget, c);
}

void capture_mouse(Hwnd h) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  // One widget holds the capture at a time. The guarded pointer also copes with a captured widget
  // that was deleted meanwhile.
  if (captured && captured != w) captured->releaseMouse();
  w->grabMouse();
  captured = w;
}

void release_mouse() {
  if (captured) captured->releaseMouse();
  captured = nullptr;
}

Hwnd mouse_capture() { return captured ? HandleOf(captured) : kNoWindow; }

bool key_down(int key) {
  int mods = current_modifiers();
  switch (key) {
    case 0x10:
      return mods & kModShift;
    case 0x11:
      return mods & kModCtrl;
    case 0x12:
      return mods & kModAlt;
    default:
      return false;
  }
}

int current_modifiers() {
  EnsureApp();
  // Asks for the keyboard's state at this moment, not the one that came with the last event, which
  // matters in long waits.
  return ModifierBits(QGuiApplication::queryKeyboardModifiers());
}

void screen_from_client(Hwnd h, int& x, int& y) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  QPoint p = w->mapToGlobal(QPoint(x, y));
  x = p.x();
  y = p.y();
}

void simulate_drop(Hwnd h, const std::vector<std::string>& paths, int x, int y,
                   std::string_view tag) {
  // Qt delivers drops only within a real drag; the test drop goes to the handler itself.
  auto* client = dynamic_cast<ClientWidget*>(WidgetOf(h));
  // The same flag that accept_drops sets, so a window that refuses drops refuses the test's as
  // well.
  if (!client || !client->acceptDrops()) return;
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
  data.setUrls(urls);
  if (!tag.empty())
    data.setData(ToQ(kOwnDragFormat), QByteArray(tag.data(), qsizetype(tag.size())));
  QDropEvent e(QPointF(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The event merely points to the data on this stack frame, which is enough because the handler
  // runs before the function returns.
  client->dropEvent(&e);
}

}  // namespace plat
