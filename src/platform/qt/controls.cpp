// Child controls placed at fixed pixel positions, their texts and states, and the input hook.
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/qt/list_control.h"
#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Radio and check boxes without the auto style change state only when the program says so.
template <class Base>
class ManualButton : public Base {
 public:
  ManualButton(const QString& text, QWidget* parent, bool automatic)
      : Base(text, parent), automatic_(automatic) {}

 protected:
  void nextCheckState() override {
    if (automatic_) Base::nextCheckState();
  }

 private:
  bool automatic_;
};

// An empty area the dialog procedure paints (the progress bar).
class BarWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    Hwnd self = HandleOf(this);
    Entry* e = Lookup(self);
    if (!e) return;
    QPainter p(this);
    Canvas c;
    c.impl = &p;
    Message m;
    m.type = Msg::Paint;
    m.id = e->id;
    m.canvas = &c;
    Deliver(e->parent, m);
  }
};

class ComboWidget : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override {
    Notify(HandleOf(this), kComboDropDown);
    QComboBox::showPopup();
  }
};

// Static texts: "&" marks a mnemonic unless the no-prefix style is set; a label shows the
// marked letter without the "&" (a dialog label underlines it), "&&" stands for one "&".
// Labels show server bytes too (paths, log lines, prompts naming a file): decoded as lists do.
QString StaticText(std::string_view text, unsigned style) {
  QString s = DisplayQ(text);
  if (style & kStyleNoPrefix) return s;
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Mnemonics of labels and group frames, as the old dialog manager handled them: a label's moves
// the focus to the next control in tab order, a frame's to the first control inside it; a radio
// button of a group is entered at its checked button. Frames and labels are siblings of the
// controls they name, so Qt's own handling (a group box's children, a label's buddy) finds none.
bool TakesFocus(QWidget* w, QWidget* parent) {
  return w->parentWidget() == parent && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
         w->isVisibleTo(parent);
}

bool IsLabelLike(QWidget* w) { return qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w); }

// Among the radio buttons that follow `first` in tab order (itself included), the checked one.
QWidget* CheckedRadioFrom(QWidget* first, QWidget* parent) {
  if (!qobject_cast<QRadioButton*>(first)) return first;
  for (QWidget* w = first; w != parent; w = w->nextInFocusChain()) {
    if (w->parentWidget() != parent) continue;
    auto* r = qobject_cast<QRadioButton*>(w);
    if (!r) break;
    if (r->isChecked() && TakesFocus(r, parent)) return r;
  }
  return first;
}

QWidget* MnemonicTarget(QWidget* from) {
  QWidget* parent = from->parentWidget();
  if (!parent) return nullptr;
  if (auto* frame = qobject_cast<QGroupBox*>(from)) {
    const QRect inside = frame->geometry();
    for (QWidget* w = parent->nextInFocusChain(); w != parent; w = w->nextInFocusChain()) {
      if (TakesFocus(w, parent) && inside.contains(w->geometry().center()))
        return CheckedRadioFrom(w, parent);
    }
    return nullptr;
  }
  // A label leads to the control after it; a disabled or hidden one takes nothing.
  for (QWidget* w = from->nextInFocusChain(); w != from && w != parent; w = w->nextInFocusChain()) {
    if (w->parentWidget() != parent) continue;
    if (qobject_cast<QGroupBox*>(w)) return nullptr;
    if (IsLabelLike(w) || !Lookup(HandleOf(w))) continue;
    return TakesFocus(w, parent) ? CheckedRadioFrom(w, parent) : nullptr;
  }
  return nullptr;
}

void FollowMnemonic(QWidget* from) {
  if (QWidget* target = MnemonicTarget(from)) target->setFocus(Qt::ShortcutFocusReason);
}

class GroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Shortcut) {  // the "&" letter of the title
      FollowMnemonic(this);
      return true;
    }
    return QGroupBox::event(e);
  }
};

// Line heights of one font: its own line, and per script the line of the font that draws it.
struct LineHeights {
  int primary = 0;
  std::unordered_map<int, int> fallback;
};

int MeasuredHeight(const QString& sample, const QFont& font) {
  QTextLayout layout(sample, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line.isValid() ? static_cast<int>(std::ceil(line.height())) : 0;
}

LineHeights& LineHeightsFor(const QFont& font) {
  static std::unordered_map<QString, std::unique_ptr<LineHeights>> cache;
  std::unique_ptr<LineHeights>& slot = cache[font.key()];
  if (!slot) {
    slot = std::make_unique<LineHeights>();
    slot->primary = MeasuredHeight(QStringLiteral("Ag"), font);
  }
  return *slot;
}

// A one-line label is as high as one line of its font. Chinese texts are drawn with a fallback
// font whose line is taller: placed by the font's line, the glyphs' tops or feet would be cut off.
class StaticLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Dialog labels answer their "&" letter (Alt and the letter) from anywhere in the dialog.
  void SetMnemonic(std::string_view text, unsigned style) {
    const bool marked = !(style & kStyleNoPrefix) && text.find('&') != std::string_view::npos;
    const QKeySequence key = marked ? QKeySequence::mnemonic(ToQ(text)) : QKeySequence();
    if (!mnemonic_) {
      mnemonic_ = new QShortcut(this);
      mnemonic_->setContext(Qt::WindowShortcut);
      QObject::connect(mnemonic_, &QShortcut::activated, this, [this]() { FollowMnemonic(this); });
      // The same letter elsewhere too: each press moves on, as for buttons.
      QObject::connect(mnemonic_, &QShortcut::activatedAmbiguously, this,
                       [this]() { FollowMnemonic(this); });
    }
    if (mnemonic_->key() != key) mnemonic_->setKey(key);  // counters change texts often
    const int underline = marked ? MarkedIndex(ToQ(text)) : -1;
    if (underline != underline_) {
      underline_ = underline;
      update();
    }
  }
  bool HasMnemonic() const { return mnemonic_ != nullptr; }
  void Fit() {
    if (wordWrap()) return;
    const bool taller = LineHeightOf(text()) > contentsRect().height();
    if (taller) {
      QPainterPath outline;
      outline.addText(0, 0, font(), text());
      ink_ = outline.boundingRect();
    }
    if (taller != taller_) {
      taller_ = taller;
      update();
    }
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Fit();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
      heights_ = nullptr;
      Fit();
    }
  }

 private:
  // The height of the text's line: the font's own, or a fallback font's where the font lacks a
  // character (Chinese in a Latin font). Measured once per font and script, not per text.
  int LineHeightOf(const QString& text) {
    if (!heights_) heights_ = &LineHeightsFor(font());
    int height = heights_->primary;
    for (QChar ch : text) {
      if (ch.unicode() < 0x80 || ch.isSurrogate()) continue;
      const int script = ch.script();
      auto it = heights_->fallback.find(script);
      if (it == heights_->fallback.end()) {
        // Measured, not asked of the font: a family alias ("Sans Serif") claims every character
        // although a taller fallback font draws the Chinese ones.
        const int h = MeasuredHeight(QString(ch), font());
        it = heights_->fallback.emplace(script, h).first;
      }
      height = std::max(height, it->second);
    }
    return height;
  }

  // Where the marked letter lands in the shown text (the "&"s removed), -1 for none.
  static int MarkedIndex(const QString& s) {
    int shown = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i] != u'&') {
        ++shown;
        continue;
      }
      if (i + 1 >= s.size()) return -1;
      if (s[i + 1] != u'&') return shown;
      ++i;  // "&&" shows one "&"
      ++shown;
    }
    return -1;
  }

  // The marked letter is underlined, as buttons show theirs, so the key can be seen in every
  // language (a Chinese label also shows it in brackets).
  // A line taller than the label (a Chinese text drawn by a taller fallback font) is placed by
  // its glyphs, centred, not by the font's line, whose extra ascent and descent are mostly
  // empty: neither the tops of the characters nor the brackets' feet are cut off. One layout
  // draws both the text and the mnemonic's underline, so the line sits under its letter.
  void paintEvent(QPaintEvent* e) override {
    const QString shown = text();
    const bool underline = underline_ >= 0 && underline_ < shown.size();
    if (wordWrap() || (!underline && !taller_)) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter p(this);
    drawFrame(&p);
    QTextLayout layout(shown, font());
    if (underline) {
      QTextCharFormat marked;
      marked.setFontUnderline(true);
      layout.setFormats({QTextLayout::FormatRange{static_cast<int>(underline_), 1, marked}});
    }
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;
    const QRect r = contentsRect();
    const Qt::Alignment a = alignment();
    const qreal width = line.naturalTextWidth();
    const qreal left = (a & Qt::AlignRight)     ? r.right() + 1 - width
                       : (a & Qt::AlignHCenter) ? r.left() + (r.width() - width) / 2
                                                : r.left();
    qreal top = r.top();
    if (taller_)
      top = std::round(r.top() + (r.height() - ink_.height()) / 2 - ink_.top() - line.ascent());
    else if (a & Qt::AlignBottom)
      top = r.bottom() + 1 - line.height();
    else if (a & Qt::AlignVCenter)
      top = r.top() + (r.height() - line.height()) / 2;
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&p, QPointF(left, top));
  }

  QShortcut* mnemonic_ = nullptr;
  LineHeights* heights_ = nullptr;
  bool taller_ = false;
  QRectF ink_;  // the glyphs' extent around the baseline, for a taller line
  int underline_ = -1;
};

void SetStaticText(QWidget* w, std::string_view text, unsigned style) {
  auto* l = static_cast<QLabel*>(w);
  l->setText(StaticText(text, style));
  if (auto* s = dynamic_cast<StaticLabel*>(l)) {
    s->Fit();
    if (s->HasMnemonic()) s->SetMnemonic(text, style);
  }
}

// Multi-line edits take "\r\n" line ends as the old edit control did; one "\n" each here.
// Each line is decoded on its own, as the lists decode an entry: the log holds server lines
// in UTF-8 and in Big5 side by side.
QString Lines(std::string_view text) {
  QString s;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos)
      line.remove_suffix(1);
    s += DisplayQ(line);
    if (end == std::string_view::npos) break;
    s += u'\n';
    start = end + 1;
  }
  return s;
}

// Per-control event filter: the program's hook first, then the notifications that Qt has no
// signal for (focus changes).
class ControlFilter : public QObject {
 public:
  ControlFilter(QWidget* control, QObject* parent) : QObject(parent), control_(control) {}

  bool eventFilter(QObject* obj, QEvent* ev) override {
    Hwnd h = HandleOf(control_);
    Entry* e = Lookup(h);
    if (!e) return false;
    switch (ev->type()) {
      case QEvent::FocusIn:
        if (obj == control_ || obj == InnerEdit()) {
          if (Hook(h, Msg::SetFocus, ev)) return true;
          if (e->kind == ControlKind::ListBox) Notify(h, kSetFocus);
        }
        return false;
      case QEvent::FocusOut:
        if (obj == control_ || obj == InnerEdit()) {
          if (Hook(h, Msg::KillFocus, ev)) return true;
          if (e->kind == ControlKind::Edit) Notify(h, kEditKillFocus);
          if (e->kind == ControlKind::ListBox) Notify(h, kKillFocus);
        }
        return false;
      case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(ev);
        if (!e->hook) return false;
        Message m;
        m.type = Msg::KeyDown;
        m.param = KeyCode(ke->key());
        m.modifiers = ModifierBits(ke->modifiers());
        if (m.param != 0 && CallHook(h, m)) return true;
        if (ke->text().isEmpty()) return false;
        Message c;
        c.type = Msg::Char;
        c.param = long(ke->text().toUcs4().value(0));
        c.text = FromQ(ke->text());
        c.modifiers = m.modifiers;
        return CallHook(h, c);
      }
      case QEvent::Enter:
        ControlSetCursor(static_cast<QWidget*>(obj), h,
                         static_cast<QEnterEvent*>(ev)->position().toPoint());
        return false;
      case QEvent::MouseMove:
        ControlSetCursor(static_cast<QWidget*>(obj), h,
                         static_cast<QMouseEvent*>(ev)->position().toPoint());
        return false;
      case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(ev);
        Message m;
        m.type = Msg::ContextMenu;
        m.code = ce->reason() == QContextMenuEvent::Keyboard ? 1 : 0;
        m.x = ce->globalPos().x();
        m.y = ce->globalPos().y();
        return CallHook(h, m);
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(ev);
        if (me->button() != Qt::RightButton) return false;
        Message m;
        m.type = Msg::RightUp;
        QPoint p = static_cast<QWidget*>(obj)->mapTo(control_, me->position().toPoint());
        m.x = p.x();
        m.y = p.y();
        m.modifiers = ModifierBits(me->modifiers());
        return CallHook(h, m);
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(ev);
        Msg type;
        if (me->button() == Qt::RightButton)
          type = Msg::RightDown;
        else if (me->button() == Qt::LeftButton)
          type = ev->type() == QEvent::MouseButtonDblClick ? Msg::DoubleClick : Msg::MouseDown;
        else
          return false;
        Message m;
        m.type = type;
        QPoint p = static_cast<QWidget*>(obj)->mapTo(control_, me->position().toPoint());
        m.x = p.x();
        m.y = p.y();
        m.modifiers = ModifierBits(me->modifiers());
        return CallHook(h, m);
      }
      default:
        return false;
    }
  }

 private:
  QWidget* InnerEdit() const {
    auto* cb = qobject_cast<QComboBox*>(control_);
    return cb ? cb->lineEdit() : nullptr;
  }
  bool Hook(Hwnd h, Msg type, QEvent*) {
    Message m;
    m.type = type;
    return CallHook(h, m);
  }
  static bool CallHook(Hwnd h, const Message& m) {
    Entry* e = Lookup(h);
    if (!e || !e->hook) return false;
    ControlHook hook = e->hook;  // the hook may replace itself or destroy the control
    ProgramCode running;
    return hook(h, m);
  }
  QWidget* control_;
};

void InstallFilter(QWidget* control) {
  auto* f = new ControlFilter(control, control);
  // Every move over a control asks its window for the cursor (the busy cursor shows there too).
  auto watch = [f](QWidget* w) {
    w->installEventFilter(f);
    w->setMouseTracking(true);
  };
  watch(control);
  if (auto* cb = qobject_cast<QComboBox*>(control); cb && cb->lineEdit()) watch(cb->lineEdit());
  if (auto* av = qobject_cast<QAbstractScrollArea*>(control)) watch(av->viewport());
}

// Radio groups follow the group style: a radio joins the group the last grouped control of
// its parent started.
struct RadioGroups {
  std::map<QWidget*, QPointer<QButtonGroup>> current;
};
RadioGroups& Groups() {
  static RadioGroups g;
  return g;
}

QWidget* MakeWidget(const ControlSpec& desc, QWidget* parent) {
  const bool automatic = desc.style & kStyleAutoCheck;
  switch (desc.kind) {
    case ControlKind::Static: {
      auto* l = new StaticLabel(StaticText(desc.text, desc.style), parent);
      l->setTextFormat(Qt::PlainText);
      Qt::Alignment a = Qt::AlignTop;
      a |= (desc.style & kStyleRight)    ? Qt::AlignRight
           : (desc.style & kStyleCenter) ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
      l->setAlignment(a);
      if (desc.style & kStyleSunken) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      if (desc.style & kStyleBorder) l->setFrameStyle(QFrame::Box | QFrame::Plain);
      // Filled with the parent's background colour: its repaint never paints the window behind.
      if (desc.style & kStyleOpaque) l->setAutoFillBackground(true);
      // Several lines high: the text wraps at word boundaries, as static texts did.
      l->setWordWrap(desc.h >= 2 * l->fontMetrics().height());
      return l;
    }
    case ControlKind::Button:
    case ControlKind::DefButton: {
      auto* b = new QPushButton(ToQ(desc.text), parent);
      b->setAutoDefault(false);
      b->setDefault(desc.kind == ControlKind::DefButton);
      return b;
    }
    case ControlKind::Radio: {
      auto* b = new ManualButton<QRadioButton>(ToQ(desc.text), parent, automatic);
      b->setAutoExclusive(false);
      auto& g = Groups().current[parent];
      if (automatic) {
        if (!g || (desc.style & kStyleGroup)) {
          g = new QButtonGroup(parent);
          g->setExclusive(true);
        }
        g->addButton(b);
      }
      return b;
    }
    case ControlKind::Check:
      return new ManualButton<QCheckBox>(ToQ(desc.text), parent, automatic);
    case ControlKind::Edit: {
      auto* e = new QLineEdit(ToQ(desc.text), parent);
      if (desc.style & kStylePassword) e->setEchoMode(QLineEdit::Password);
      e->setReadOnly(desc.style & kStyleReadOnly);
      return e;
    }
    case ControlKind::MultiEdit: {
      auto* e = new QPlainTextEdit(Lines(desc.text), parent);
      e->setReadOnly(desc.style & kStyleReadOnly);
      e->setLineWrapMode(QPlainTextEdit::NoWrap);
      e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return e;
    }
    case ControlKind::ListBox:
    case ControlKind::DropList:
    case ControlKind::Combo:
      return MakeListWidget(desc, parent);
    case ControlKind::ScrollBar: {
      auto* s =
          new QScrollBar((desc.style & kStyleHorizontal) ? Qt::Horizontal : Qt::Vertical, parent);
      s->setRange(0, 100);
      return s;
    }
    case ControlKind::GroupBox: {
      auto* g = new GroupFrame(ToQ(desc.text), parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->setFocusPolicy(Qt::NoFocus);
      return g;
    }
    case ControlKind::Picture: {
      auto* l = new QLabel(parent);
      QPixmap pm = ImagePixmap(desc.text);
      l->setPixmap(pm);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
    case ControlKind::Bar:
      return new BarWidget(parent);
  }
  return nullptr;
}

void Connect(QWidget* w, ControlKind kind) {
  auto notify = [w](int code) { return [w, code]() { Notify(HandleOf(w), code); }; };
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::Radio:
    case ControlKind::Check:
      QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked,
                       notify(kButtonClicked));
      break;
    case ControlKind::Edit:
      QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, notify(kEditChange));
      break;
    case ControlKind::MultiEdit:
      QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged,
                       notify(kEditChange));
      break;
    case ControlKind::ScrollBar:
      QObject::connect(static_cast<QScrollBar*>(w), &QAbstractSlider::actionTriggered,
                       [w](int action) {
                         if (action == QAbstractSlider::SliderSingleStepSub)
                           Notify(HandleOf(w), kScrollLineUp);
                         else if (action == QAbstractSlider::SliderSingleStepAdd)
                           Notify(HandleOf(w), kScrollLineDown);
                       });
      break;
    default:
      break;  // list controls connect themselves
  }
}

}  // namespace

QString EditLines(std::string_view text) { return Lines(text); }

QWidget* NewComboWidget(QWidget* parent) { return new ComboWidget(parent); }

}  // namespace detail

using namespace detail;

Hwnd create_control(Hwnd parent, const ControlSpec& desc) {
  QWidget* pw = WidgetOf(parent);
  if (!pw) return kNoWindow;
  if (desc.style & kStyleGroup) Groups().current.erase(pw);
  QWidget* w = MakeWidget(desc, pw);
  if (!w) return kNoWindow;
  int h_px = desc.h;
  // A combo's template height includes its drop-down list; the box itself is one line.
  if (desc.kind == ControlKind::DropList || desc.kind == ControlKind::Combo)
    h_px = std::min(h_px, w->sizeHint().height());
  w->setGeometry(desc.x, desc.y, desc.w, h_px);
  if (desc.kind == ControlKind::Picture && desc.w == 0 && desc.h == 0) w->adjustSize();
  if (desc.style & kStyleDisabled) w->setEnabled(false);
  if (desc.kind == ControlKind::GroupBox) w->lower();  // a frame behind the controls it holds
  if (Entry* pe = Lookup(parent); pe && pe->is_dialog && desc.kind == ControlKind::Static)
    static_cast<StaticLabel*>(w)->SetMnemonic(desc.text, desc.style);
  Entry e;
  e.parent = parent;
  e.id = desc.id;
  e.is_control = true;
  e.kind = desc.kind;
  e.style = desc.style;
  Hwnd h = Register(w, std::move(e));
  Connect(w, desc.kind);
  ConnectList(w, desc.kind);
  InstallFilter(w);
  w->setVisible(!(desc.style & kStyleHidden));
  return h;
}

Hwnd item(Hwnd parent, int id) {
  QWidget* pw = WidgetOf(parent);
  if (!pw) return kNoWindow;
  for (QObject* o : pw->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    Hwnd h = HandleOf(w);
    Entry* e = Lookup(h);
    if (e && e->is_control && e->id == id && e->parent == parent) return h;
  }
  return kNoWindow;
}

int control_id(Hwnd ctrl) {
  Entry* e = Lookup(ctrl);
  return e ? e->id : -1;
}

void set_text(Hwnd h, std::string_view text) {
  Entry* e = Lookup(h);
  if (!e) return;
  QWidget* w = e->widget;
  if (!e->is_control) {
    w->window()->setWindowTitle(DisplayQ(text));
    return;
  }
  switch (e->kind) {
    case ControlKind::Static:
      SetStaticText(w, text, e->style);
      break;
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::Radio:
    case ControlKind::Check:
      static_cast<QAbstractButton*>(w)->setText(ToQ(text));
      break;
    case ControlKind::Edit:
      static_cast<QLineEdit*>(w)->setText(ToQ(text));
      break;
    case ControlKind::MultiEdit:
      static_cast<QPlainTextEdit*>(w)->setPlainText(Lines(text));
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(ToQ(text));
      break;
    case ControlKind::Combo:
    case ControlKind::DropList:
    case ControlKind::ListBox:
      ListSetText(w, e->kind, text);
      break;
    case ControlKind::Picture:
      static_cast<QLabel*>(w)->setPixmap(ImagePixmap(text));
      break;
    default:
      w->setWindowTitle(ToQ(text));
      break;
  }
}

std::string get_text(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return {};
  QWidget* w = e->widget;
  if (!e->is_control) return FromQ(w->window()->windowTitle());
  switch (e->kind) {
    case ControlKind::Static:
      return FromQ(static_cast<QLabel*>(w)->text());
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::Radio:
    case ControlKind::Check:
      return FromQ(static_cast<QAbstractButton*>(w)->text());
    case ControlKind::Edit:
      return FromQ(static_cast<QLineEdit*>(w)->text());
    case ControlKind::MultiEdit:
      return FromQ(static_cast<QPlainTextEdit*>(w)->toPlainText());
    case ControlKind::GroupBox:
      return FromQ(static_cast<QGroupBox*>(w)->title());
    case ControlKind::Combo:
    case ControlKind::DropList:
    case ControlKind::ListBox:
      return ListGetText(w, e->kind);
    default:
      return FromQ(w->windowTitle());
  }
}

void set_item_text(Hwnd parent, int id, std::string_view text) { set_text(item(parent, id), text); }
std::string get_item_text(Hwnd parent, int id) { return get_text(item(parent, id)); }

void enable(Hwnd h, bool on) {
  if (QWidget* w = WidgetOf(h)) w->setEnabled(on);
}
bool is_enabled(Hwnd h) {
  QWidget* w = WidgetOf(h);
  return w && w->isEnabled();
}
void show(Hwnd h, bool on) {
  Entry* e = Lookup(h);
  if (!e) return;
  if (e->is_control)
    e->widget->setVisible(on);
  else
    ShowTopLevel(e->widget->window(), on);
}

void move(Hwnd h, int x, int y, int w, int hgt) { set_window_rect(h, Rect{x, y, w, hgt}); }

void set_focus(Hwnd h) {
  if (QWidget* w = WidgetOf(h)) w->setFocus(Qt::OtherFocusReason);
}

void set_focus_by_key(Hwnd h, bool backward) {
  QWidget* w = WidgetOf(h);
  if (!w) return;
  // The style draws the focus frame only after keyboard navigation; the Tab key taken by the
  // program is that navigation too.
  w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  w->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  w->update();
}

Hwnd focus() {
  EnsureApp();
  return OwningHandle(QApplication::focusWidget());
}

void set_check(Hwnd h, int state) {
  auto* b = qobject_cast<QAbstractButton*>(WidgetOf(h));
  if (!b || !b->isCheckable()) return;
  QButtonGroup* g = b->group();
  bool exclusive = g && g->exclusive();
  if (exclusive && !state) g->setExclusive(false);  // an exclusive group refuses "none"
  b->setChecked(state != 0);
  if (exclusive && !state) g->setExclusive(true);
}

int get_check(Hwnd h) {
  auto* b = qobject_cast<QAbstractButton*>(WidgetOf(h));
  return (b && b->isChecked()) ? 1 : 0;
}

void set_default_button(Hwnd h, bool on) {
  if (auto* b = qobject_cast<QPushButton*>(WidgetOf(h))) b->setDefault(on);
}

void edit_set_limit(Hwnd h, int max_chars) {
  if (auto* e = qobject_cast<QLineEdit*>(WidgetOf(h)))
    e->setMaxLength(max_chars > 0 ? max_chars : 32767);
  if (auto* c = qobject_cast<QComboBox*>(WidgetOf(h)); c && c->lineEdit())
    c->lineEdit()->setMaxLength(max_chars > 0 ? max_chars : 32767);
}

void edit_set_password(Hwnd h, bool hidden) {
  if (auto* e = qobject_cast<QLineEdit*>(WidgetOf(h)))
    e->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void edit_append(Hwnd h, std::string_view text) {
  QWidget* w = WidgetOf(h);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Lines(text), QTextCharFormat());  // not the colour of a marked line before it
    e->setTextCursor(c);
    e->ensureCursorVisible();
  } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
    l->end(false);
    l->insert(ToQ(text));
  }
}

void edit_select_all(Hwnd h) {
  QWidget* w = WidgetOf(h);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->selectAll();
  if (auto* l = qobject_cast<QLineEdit*>(w)) l->selectAll();
}

void edit_copy(Hwnd h) {
  QWidget* w = WidgetOf(h);
  QString text;
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    text = e->textCursor().selectedText().replace(QChar(0x2029), u'\n');
    if (text.isEmpty()) text = e->toPlainText();
  } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
    text = l->selectedText();
    if (text.isEmpty()) text = l->text();
  } else {
    return;
  }
  QApplication::clipboard()->setText(text);
}

void scroll_set_range(Hwnd h, int min, int max) {
  if (auto* s = qobject_cast<QScrollBar*>(WidgetOf(h))) s->setRange(min, max);
}
void scroll_set_pos(Hwnd h, int pos) {
  if (auto* s = qobject_cast<QScrollBar*>(WidgetOf(h))) s->setValue(pos);
}
int scroll_pos(Hwnd h) {
  auto* s = qobject_cast<QScrollBar*>(WidgetOf(h));
  return s ? s->value() : 0;
}

void hook_control(Hwnd ctrl, ControlHook hook) {
  if (Entry* e = Lookup(ctrl)) e->hook = std::move(hook);
}

}  // namespace plat
