// Painting, fonts, system colours, images, screenshots and menus.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/qt/qt_internal.h"
#include "platform/qt/system.h"

namespace plat {
namespace detail {
namespace {

constexpr int kNormalWeight = 400;

// Pairs the font Qt draws with and the description font_spec hands back; the heights in desc are
// 96-dpi pixels, not this screen's.
struct FontEntry {
  QFont font;
  FontSpec desc;
};
// Ids count up from 1, because 0 stands for the application's own font, and a deleted id is not
// handed out again. A stock font has its entry in fonts like the rest; stock just remembers its
// id.
struct FontTable {
  std::unordered_map<FontId, FontEntry> fonts;
  std::map<StockFont, FontId> stock;
  FontId next = 1;
};
FontTable& Fonts() {
  static FontTable t;
  return t;
}

constexpr int kReferenceDpi = 96;  // the screen the stored pixel heights were chosen on

// 96-dpi pixels to this screen's logical pixels, and back.
int ToScreenPixels(int px) {
  // At 120 dpi, 16 stored pixels become 16 * 120 / 96 = 20. The floor of 1 keeps a tiny height
  // from rounding to 0, which Qt rejects as a pixel size.
  return std::max(1, int(std::lround(double(px) * screen_logical_dpi() / kReferenceDpi)));
}
int ToReferencePixels(int px) {
  return std::max(1, int(std::lround(double(px) * kReferenceDpi / screen_logical_dpi())));
}

QPainter* PainterOf(const Canvas& c) { return static_cast<QPainter*>(c.impl); }
// rgb() carries an opaque alpha in its top byte; the mask leaves 0x00RRGGBB.
Color FromColor(const QColor& c) { return Color(c.rgb() & 0xFFFFFFu); }

FontSpec SpecOf(const QFont& f) {
  FontSpec s;
  QFontMetrics fm(f);
  // A font sized in points reports a pixel size of -1, so its ascent stands in. The minus sign
  // marks a glyph height rather than a cell height, as create_font reads it.
  s.height = -ToReferencePixels(f.pixelSize() > 0 ? f.pixelSize() : fm.ascent());
  s.weight = f.weight();
  // QFontInfo names the family Qt really matched, which can differ from the one the font asked
  // for.
  s.face = FromQ(QFontInfo(f).family());
  s.fixed_pitch = QFontInfo(f).fixedPitch();
  return s;
}

FontId AddFont(QFont f, FontSpec desc) {
  auto& t = Fonts();
  FontId id = t.next++;
  t.fonts.emplace(id, FontEntry{std::move(f), std::move(desc)});
  return id;
}

// The registered PNG bytes, still encoded. std::less<> lets ImagePixmap search by string_view
// without building a string.
struct Images {
  std::map<std::string, QByteArray, std::less<>> data;
};
Images& ImageStore() {
  static Images i;
  return i;
}

struct MenuItem {
  int id = 0;  // 0 with an empty text: separator
  std::string text;
  Hmenu sub = 0;
  bool enabled = true;
  bool checked = false;
};
// Menus refer to each other by handle, not by pointer. Handles start at 1, so 0 in MenuItem::sub
// can mean a plain item.
struct MenuTable {
  std::unordered_map<Hmenu, std::vector<MenuItem>> menus;
  Hmenu next = 1;
};
MenuTable& Menus() {
  static MenuTable t;
  return t;
}

void FillMenu(QMenu* qm, Hmenu m, int depth) {
  auto& t = Menus();
  auto it = t.menus.find(m);
  // The top menu is depth 0, so nine levels are filled and a submenu below them opens empty. The
  // limit also ends the recursion when two menus contain each other. A submenu whose handle has
  // been destroyed stays as an empty entry.
  if (it == t.menus.end() || depth > 8) return;
  for (const MenuItem& mi : it->second) {
    if (mi.sub) {
      QMenu* sub = qm->addMenu(ToQ(mi.text));
      FillMenu(sub, mi.sub, depth + 1);
      sub->setEnabled(mi.enabled);
      continue;
    }
    if (mi.text.empty()) {
      qm->addSeparator();
      continue;
    }
    QAction* a = qm->addAction(ToQ(mi.text));
    // ExecMenu reads the chosen command back from this data.
    a->setData(mi.id);
    a->setEnabled(mi.enabled);
    if (mi.checked) {
      // An action shows a check mark only when it is checkable, so unchecked items are left as
      // plain ones.
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
}

// Searches depth first, and the first match wins when an id occurs twice. Separators and submenu
// entries are not matched themselves. The pointer lasts until the menu holding the item gets
// another item or is destroyed.
MenuItem* FindItem(Hmenu m, int id) {
  auto& t = Menus();
  auto it = t.menus.find(m);
  if (it == t.menus.end()) return nullptr;
  for (MenuItem& mi : it->second) {
    if (!mi.sub && mi.id == id && !mi.text.empty()) return &mi;
    if (mi.sub)
      if (MenuItem* s = FindItem(mi.sub, id)) return s;
  }
  return nullptr;
}

}  // namespace

// Id 0 and an id that was deleted or never given out both yield the application font, so callers
// need no check of their own.
QFont FontOf(FontId f) {
  EnsureApp();
  if (f == 0) return QApplication::font();
  auto& t = Fonts();
  auto it = t.fonts.find(f);
  return it == t.fonts.end() ? QApplication::font() : it->second.font;
}

// Decodes the PNG anew on each call; an unknown name or undecodable data gives a null pixmap.
QPixmap ImagePixmap(std::string_view name) {
  EnsureApp();
  QPixmap pm;
  auto& d = ImageStore().data;
  auto it = d.find(name);
  if (it != d.end()) pm.loadFromData(it->second, "PNG");
  return pm;
}

// The caller owns the result, and its submenus go with it. It is a snapshot: items appended,
// enabled or checked later show up in the next QMenu built.
QMenu* MenuOf(Hmenu m) {
  if (!Menus().menus.count(m)) return nullptr;
  auto* qm = new QMenu;
  FillMenu(qm, m, 0);
  return qm;
}

namespace {
Rect g_last_popup;

// Where the menu opens: its top edge at y, its left edge at x or its middle at x.
QPoint PopupOrigin(QMenu* qm, int x, int y, bool centred) {
  // The size hint gives the width before the menu is shown. Centred on x = 200, a menu 120 wide
  // starts at 140. The rectangle kept is the requested place; Qt may still shift the menu to fit
  // the screen.
  const QSize size = qm->sizeHint();
  const QPoint at(centred ? x - size.width() / 2 : x, y);
  g_last_popup = {at.x(), at.y(), size.width(), size.height()};
  return at;
}
}  // namespace

// Blocks in the menu's own event loop until it closes. A menu dismissed without a choice returns a
// null action, hence 0.
int ExecMenu(Hmenu m, int x, int y, bool centred) {
  std::unique_ptr<QMenu> qm(MenuOf(m));
  if (!qm) return 0;
  QAction* a = qm->exec(PopupOrigin(qm.get(), x, y, centred));
  return (a && a->data().isValid()) ? a->data().toInt() : 0;
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Canvas

void Canvas::fill_rect(const Rect& r, Color c) {
  if (QPainter* p = PainterOf(*this)) p->fillRect(QRect(r.x, r.y, r.w, r.h), ToColor(c));
}

void Canvas::line(int x1, int y1, int x2, int y2, Color c, int width) {
  QPainter* p = PainterOf(*this);
  if (!p) return;
  p->setPen(QPen(ToColor(c), width));
  // The end point is not drawn, as with the old line routine.
  int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
  // Without this, equal points would reach drawLine with no shortening and leave a dot.
  if (x1 == x2 && y1 == y2) return;
  // On a straight line one of dx and dy is 0 and the other steps back one pixel from the end:
  // (0,0) to (10,0) covers x 0 to 9, and drawn the other way it covers 10 to 1.
  if (x1 == x2 || y1 == y2)
    p->drawLine(x1, y1, x2 - dx, y2 - dy);
  else
    p->drawLine(x1, y1, x2, y2);
}

void Canvas::rect_outline(const Rect& r, Color c) {
  QPainter* p = PainterOf(*this);
  if (!p || r.w <= 0 || r.h <= 0) return;
  p->setPen(QPen(ToColor(c), 1));
  p->setBrush(Qt::NoBrush);
  // A one-pixel pen makes drawRect cover one pixel more than the size given. With w = 10 at x = 0
  // it is passed 9 and covers 0 to 9, staying inside r.
  p->drawRect(r.x, r.y, r.w - 1, r.h - 1);
}

void Canvas::text(int x, int y, std::string_view s, FontId font, Color c) {
  QPainter* p = PainterOf(*this);
  if (!p) return;
  QFont f = FontOf(font);
  p->setFont(f);
  p->setPen(ToColor(c));
  QFontMetrics fm(f);
  // Qt places text by its baseline, while y is the top of the line, so the ascent is added.
  p->drawText(QPoint(x, y + fm.ascent()), DisplayQ(s));
}

void Canvas::text_in(const Rect& r, std::string_view s, FontId font, Color c, bool right_aligned) {
  QPainter* p = PainterOf(*this);
  if (!p) return;
  p->setFont(FontOf(font));
  p->setPen(ToColor(c));
  p->drawText(
      QRect(r.x, r.y, r.w, r.h),
      (right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
      DisplayQ(s));
}

void Canvas::text_centred(const Rect& r, std::string_view s, FontId font, Color c) {
  QPainter* p = PainterOf(*this);
  if (!p) return;
  p->setFont(FontOf(font));
  p->setPen(ToColor(c));
  p->drawText(QRect(r.x, r.y, r.w, r.h), Qt::AlignCenter | Qt::TextSingleLine, DisplayQ(s));
}

void Canvas::image(int x, int y, std::string_view name, const Rect& src) {
  QPainter* p = PainterOf(*this);
  if (!p) return;
  QPixmap pm = ImagePixmap(name);
  if (pm.isNull()) return;
  // A src without a positive width and height means the whole image.
  QRect part = (src.w > 0 && src.h > 0) ? QRect(src.x, src.y, src.w, src.h) : pm.rect();
  p->drawPixmap(QPoint(x, y), pm, part);
}

Size Canvas::size() const {
  QPainter* p = PainterOf(*this);
  if (!p || !p->device()) return {};
  return {p->device()->width(), p->device()->height()};
}

// ---------------------------------------------------------------------------------------------
// Coalesced immediate repaints

// A burst of log lines repaints each status line once per interval; the lines in between are
// drawn by an ordinary update, which the next pump of a wait or the loop itself carries out.
void update_now_coalesced(Hwnd h) {
  Entry* e = Lookup(h);
  if (!e) return;
  const std::uint32_t now = tick_ms();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
  // The repainted flag is needed because a last_repaint of 0 could be a real tick.
  if (e->repainted && now - e->last_repaint < kRepaintCoalesceMs) {
    e->widget->update();
    return;
  }
  // Recorded before repaint(), which paints at once, so a call made during that painting already
  // sees the new time.
  e->repainted = true;
  e->last_repaint = now;
  e->widget->repaint();
}

// ---------------------------------------------------------------------------------------------
// Fonts

int screen_logical_dpi() {
  EnsureApp();
  QScreen* s = QGuiApplication::primaryScreen();
  const int dpi = s ? int(std::lround(s->logicalDotsPerInchY())) : kReferenceDpi;
  // The result must stay positive, since ToReferencePixels divides by it.
  return dpi > 0 ? dpi : kReferenceDpi;
}

// Builds each stock font on first request and returns the same id from then on. It starts from the
// application font of that moment; a later change of that font does not reach an id already made.
FontId stock_font(StockFont which) {
  EnsureApp();
  if (which == StockFont::Default) return 0;
  auto& t = Fonts();
  if (auto it = t.stock.find(which); it != t.stock.end()) return it->second;
  QFont f = QApplication::font();
  switch (which) {
    case StockFont::SystemFixed:
    case StockFont::AnsiFixed:
      f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      break;
    case StockFont::AnsiVariable:
      // pointSizeF() is -1 for a font sized in pixels, so the step down is made in whichever unit
      // the font uses: 10 points become 9, with floors of 6 points and 8 pixels.
      if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
      else
        f.setPixelSize(std::max(8, f.pixelSize() - 1));
      break;
    default:
      break;
  }
  FontId id = AddFont(f, SpecOf(f));
  t.stock[which] = id;
  return id;
}

// Settles the family first, then the size, since the shrinking loop below measures the family
// chosen. The caller gets a new id each time, even for an equal description, and releases it with
// delete_font.
FontId create_font(const FontSpec& desc) {
  EnsureApp();
  QFont f = QApplication::font();
  if (!desc.face.empty()) {
    f.setFamily(ToQ(desc.face));
    // A face this system lacks (e.g. "Courier New") falls back to a similar system font.
    if (QFontInfo(f).family().compare(ToQ(desc.face), Qt::CaseInsensitive) != 0 &&
        (desc.fixed_pitch || desc.face.find("Courier") != std::string::npos))
      f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  } else if (desc.fixed_pitch) {
    f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  }
  if (desc.fixed_pitch) f.setFixedPitch(true);
  // A negative height is the glyph size and is used directly; 0 keeps the application font's size.
  if (desc.height < 0) {
    f.setPixelSize(ToScreenPixels(-desc.height));
  } else if (desc.height > 0) {
    // A positive height is the whole cell: shrink until the line height fits.
    const int cell = ToScreenPixels(desc.height);
    // With a cell of 20, the size starts at 20; if that gives a line height of 24, it drops a
    // pixel at a time until the line is 20 or less, or the size reaches 1.
    int px = cell;
    f.setPixelSize(px);
    while (px > 1 && QFontMetrics(f).height() > cell) f.setPixelSize(--px);
  }
  // A weight of 0 or less means normal, 400; others are held to 100 to 900, so 950 becomes 900.
  f.setWeight(QFont::Weight(std::clamp(desc.weight > 0 ? desc.weight : kNormalWeight, 100, 900)));
  // The stored description keeps the height and weight as requested and replaces just the face
  // with the one in use.
  FontSpec resolved = desc;
  resolved.face = FromQ(QFontInfo(f).family());
  return AddFont(f, resolved);
}

// An id still held by a window is not reset there: get_font keeps returning it, while FontOf then
// yields the application font. Widgets keep the QFont they were given.
void delete_font(FontId f) {
  auto& t = Fonts();
  for (auto& [k, v] : t.stock)
    if (v == f) return;  // stock fonts stay
  t.fonts.erase(f);
}

FontSpec font_spec(FontId f) {
  auto& t = Fonts();
  if (auto it = t.fonts.find(f); it != t.fonts.end()) return it->second.desc;
  return SpecOf(FontOf(0));
}

FontMetrics font_metrics(FontId f) {
  QFontMetrics fm(FontOf(f));
  return {fm.averageCharWidth(), fm.height()};
}

// Decodes with DisplayQ as the canvas text methods do, so the measured width is that of the text
// they draw.
int text_width(FontId f, std::string_view text) {
  return QFontMetrics(FontOf(f)).horizontalAdvance(DisplayQ(text));
}

void set_font(Hwnd h, FontId f) {
  Entry* e = Lookup(h);
  if (!e) return;
  e->font = f;
  e->widget->setFont(FontOf(f));
}

FontId get_font(Hwnd h) {
  Entry* e = Lookup(h);
  return e ? e->font : 0;
}

namespace {
struct SysColorRole {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};
// GrayText and WindowText share the Text role and differ by group alone, which is why a group is
// returned with each role.
SysColorRole RoleOf(SysColor c) {
  switch (c) {
    case SysColor::ButtonFace:
      return {QPalette::Active, QPalette::Button};
    case SysColor::ButtonShadow:
      return {QPalette::Active, QPalette::Dark};
    case SysColor::ButtonHighlight:
      return {QPalette::Active, QPalette::Light};
    case SysColor::ButtonText:
      return {QPalette::Active, QPalette::ButtonText};
    case SysColor::Window:
      return {QPalette::Active, QPalette::Base};
    case SysColor::WindowText:
      return {QPalette::Active, QPalette::Text};
    case SysColor::Highlight:
      return {QPalette::Active, QPalette::Highlight};
    case SysColor::HighlightText:
      return {QPalette::Active, QPalette::HighlightedText};
    case SysColor::GrayText:
      return {QPalette::Disabled, QPalette::Text};
    case SysColor::WindowFrame:
      return {QPalette::Active, QPalette::Shadow};
  }
  return {QPalette::Active, QPalette::Button};
}
}  // namespace

Color sys_color(SysColor c) {
  EnsureApp();
  const SysColorRole r = RoleOf(c);
  return FromColor(QApplication::palette().color(r.group, r.role));
}

void set_sys_color(SysColor c, Color value) {
  EnsureApp();
  const SysColorRole r = RoleOf(c);
  QPalette p = QApplication::palette();
  // Setting WindowText writes the Text role in every group, the disabled one included, and so
  // replaces GrayText too. To choose both colours, set WindowText first.
  if (r.group == QPalette::Disabled)
    p.setColor(QPalette::Disabled, r.role, ToColor(value));
  else
    p.setColor(r.role, ToColor(value));  // every group
  QApplication::setPalette(p);
}

// ---------------------------------------------------------------------------------------------
// Images and screenshots

void register_image(std::string_view name, const unsigned char* png, std::size_t size) {
  // QByteArray copies the bytes, so the caller's buffer need not outlive the call. Registering a
  // name again replaces its image.
  ImageStore().data[std::string(name)] =
      QByteArray(reinterpret_cast<const char*>(png), qsizetype(size));
}

Size image_size(std::string_view name) {
  QPixmap pm = ImagePixmap(name);
  return {pm.width(), pm.height()};
}

namespace {
QWidget* PixelSource(Hwnd h) {
  Entry* e = Lookup(h);
  return e ? e->widget.data() : nullptr;  // a window's client widget, or the control
}

// Converting to RGB32 first gives one known layout of 32 bits per pixel. Rows are stored top to
// bottom without padding, so pixel (x, y) is data[y * w + x].
Pixels FromImage(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  Pixels px;
  px.w = img.width();
  px.h = img.height();
  px.data.reserve(static_cast<std::size_t>(px.w) * px.h);
  for (int y = 0; y < px.h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < px.w; ++x) px.data.push_back(Color(line[x] & 0xFFFFFFu));
  }
  return px;
}
}  // namespace

// Has the widget paint itself into a pixmap, so it also works for a hidden or covered window. The
// result is in device pixels: 100 logical pixels at a ratio of 2 give 200.
Pixels render_pixels(Hwnd h) {
  QWidget* w = PixelSource(h);
  if (!w) return {};
  return FromImage(w->grab().toImage());
}

// Reads what the screen really shows, so the widget must be visible; the result is empty when the
// platform cannot grab the screen.
Pixels screen_pixels(Hwnd h) {
  QWidget* w = PixelSource(h);
  if (!w || !w->isVisible() || !w->screen()) return {};
  // grabWindow takes its offset relative to the window whose id it gets, hence the widget's
  // position within its top-level window.
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  const QPixmap pm =
      w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height());
  if (pm.isNull()) return {};
  return FromImage(pm.toImage());
}

bool grab_to_png(Hwnd h, const std::string& path) {
  Entry* e = Lookup(h);
  if (!e) return false;
  QWidget* w = e->is_control ? e->widget.data() : e->widget->window();
  QCoreApplication::processEvents();
  QPixmap pm = w->grab();
  return !pm.isNull() && pm.save(QString::fromStdString(path), "PNG");
}

bool grab_windows_to_png(const std::vector<Hwnd>& windows, const std::string& path) {
  // Runs before the handles are looked up, so a window that closes while pending events are
  // handled is found missing below.
  QCoreApplication::processEvents();
  // Each window under a caption bar with its title, as a window manager frames it (a grab has
  // the client area alone).
  constexpr int kCaption = 24;
  struct Piece {
    QPoint at;  // the caption's top left
    QPixmap pm;
    QString title;
  };
  std::vector<Piece> pieces;
  QRect bounds;
  for (Hwnd h : windows) {
    Entry* e = Lookup(h);
    if (!e) return false;
    QWidget* w = e->widget->window();
    // geometry() leaves out the window manager's frame, so the caption goes above it: a client
    // area at (100, 100) gets its caption at (100, 76).
    Piece piece{w->geometry().topLeft() - QPoint(0, kCaption), w->grab(), w->windowTitle()};
    if (piece.pm.isNull()) return false;
    const QSize size = piece.pm.deviceIndependentSize().toSize();
    bounds |= QRect(piece.at, QSize(size.width(), size.height() + kCaption));
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) return false;
  // Bounds are in logical pixels and the pixmap in device pixels: 300 x 200 at a ratio of 2 needs
  // 600 x 400. The first window's ratio serves for the whole picture.
  const qreal ratio = pieces.front().pm.devicePixelRatio();
  QPixmap out(bounds.size() * ratio);
  out.setDevicePixelRatio(ratio);
  out.fill(QColor(0x3a, 0x6e, 0xa5));  // a desktop's background between them
  QPainter painter(&out);
  for (const Piece& piece : pieces) {
    // Moves the top left of the bounds to (0, 0), as window positions can be anywhere on the
    // desktop, even negative. Later windows in the list cover earlier ones.
    const QPoint at = piece.at - bounds.topLeft();
    const int width = piece.pm.deviceIndependentSize().toSize().width();
    const QRect caption(at, QSize(width, kCaption));
    painter.fillRect(caption, QColor(0x00, 0x00, 0x80));
    painter.setPen(Qt::white);
    painter.drawText(caption.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, piece.title);
    painter.drawPixmap(at + QPoint(0, kCaption), piece.pm);
  }
  painter.end();
  return out.save(QString::fromStdString(path), "PNG");
}

// open_submenu counts the entries with a submenu, from 0, skipping plain items. When no entry has
// that number, the picture shows the menu alone.
bool grab_menu_to_png(Hmenu m, const std::string& path, int open_submenu) {
  std::unique_ptr<QMenu> qm(MenuOf(m));
  if (!qm) return false;
  // The menu is never shown here, so it must be styled and sized by hand before its entry
  // positions and its picture are right.
  qm->ensurePolished();
  qm->resize(qm->sizeHint());
  QMenu* sub = nullptr;
  QRect entry;
  int n = 0;
  for (QAction* a : qm->actions()) {
    if (!a->menu()) continue;
    if (n++ != open_submenu) continue;
    sub = a->menu();
    entry = qm->actionGeometry(a);
    break;
  }
  const QPixmap top = qm->grab();
  if (top.isNull()) return false;
  if (!sub) return top.save(QString::fromStdString(path), "PNG");
  sub->ensurePolished();
  sub->resize(sub->sizeHint());
  const QPixmap side = sub->grab();
  const QSize a = top.deviceIndependentSize().toSize(), b = side.deviceIndependentSize().toSize();
  // The submenu sits to the right, level with its entry. A 150 x 200 menu with the entry at y =
  // 120 and a 100 x 130 submenu need 250 x 250.
  const QSize size(a.width() + b.width(), std::max(a.height(), entry.y() + b.height()));
  QPixmap out(size * top.devicePixelRatio());
  out.setDevicePixelRatio(top.devicePixelRatio());
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawPixmap(0, 0, top);
  painter.drawPixmap(a.width(), entry.y(), side);
  painter.end();
  return out.save(QString::fromStdString(path), "PNG");
}

// ---------------------------------------------------------------------------------------------
// Menus

Hmenu create_popup_menu() {
  auto& t = Menus();
  Hmenu m = t.next++;
  // Indexing inserts the empty item list; without it the new handle would count as dead.
  t.menus[m];
  return m;
}

void menu_append(Hmenu m, int id, std::string_view text) {
  auto& t = Menus();
  auto it = t.menus.find(m);
  if (it == t.menus.end()) return;
  it->second.push_back(MenuItem{text.empty() ? 0 : id, std::string(text)});
}

// Stores the handle, so items added to the submenu afterwards still appear. A dead handle on
// either side, or a menu put into itself, is ignored.
void menu_append_submenu(Hmenu m, Hmenu sub, std::string_view text) {
  auto& t = Menus();
  auto it = t.menus.find(m);
  if (it == t.menus.end() || !t.menus.count(sub) || sub == m) return;
  MenuItem mi;
  mi.text = std::string(text);
  mi.sub = sub;
  it->second.push_back(std::move(mi));
}

void menu_enable(Hmenu m, int id, bool on) {
  if (MenuItem* mi = FindItem(m, id)) mi->enabled = on;
}

void menu_check(Hmenu m, int id, bool on) {
  if (MenuItem* mi = FindItem(m, id)) mi->checked = on;
}

// Submenus are not destroyed along with it; each handle needs its own call.
void destroy_menu(Hmenu m) { Menus().menus.erase(m); }

Rect last_popup_rect() { return g_last_popup; }

void track_popup(Hmenu m, Hwnd owner, int x, int y, bool centred) {
  // Checked before the script queue is touched, so a call with a dead menu or owner uses up no
  // answer.
  if (!Menus().menus.count(m) || !Lookup(owner)) return;
  int id = 0;
  ScriptedAnswer a;
  // Exact matching keeps a general answer, meant for some dialog, from being taken by a menu.
  if (ScriptTake("PopupMenu", a, true)) {
    std::unique_ptr<QMenu> qm(MenuOf(m));
    PopupOrigin(qm.get(), x, y, centred);  // where it would have opened
    id = a.press;
  } else if (is_headless()) {
    return;  // nobody could pick an item
  } else {
    id = ExecMenu(m, x, y, centred);
  }
  // 0 means nothing was chosen, and the owner hears nothing.
  if (id == 0) return;
  Message msg;
  msg.type = Msg::Command;
  msg.id = id;
  // Control notifications arrive as Msg::Command too; the code tells the owner this one came from
  // a menu.
  msg.code = kMenuCommand;
  Deliver(owner, msg);
}

}  // namespace plat
