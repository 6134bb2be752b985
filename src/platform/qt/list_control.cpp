// List boxes, drop-down lists and combo boxes. All three keep their items in one model of
// {raw bytes, value}: the bytes are what the server sent and come back unchanged; only the
// drawn text is decoded. Bulk insertion is one model reset, so 100,000 entries stay fast.
#include "platform/qt/list_control.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Dialog units count in quarters of the average character width, so 32 of them put a tab stop at
// every 8 average characters.
constexpr int kDefaultTabDlu = 32;  // tab spacing when the list sets none
constexpr int kTextIndent = 2;

// Case-insensitive byte order, as the old sorted lists kept it.
bool LessNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII whatever the signedness of char; only
    // A to Z are folded, and other bytes compare by their raw value.
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return ca < cb;
  }
  // With a common beginning the shorter text comes first: "ab" before "ABC".
  return a.size() < b.size();
}

// Follows LessNoCase, so two texts are equal exactly when neither sorts before the other; the size
// test rejects most pairs without looking at the bytes.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !LessNoCase(a, b) && !LessNoCase(b, a);
}

// Holds the items for the view or combo above it. Each change of the rows runs between a begin and
// an end call, which is how Qt keeps the selection and the drawn rows in step; changing the number
// or order of items outside such a pair would leave the widget with stale rows.
class ListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  std::vector<ListItem> items;
  bool sorted = false;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(items.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(items.size())) return {};
    // Decoded anew at each request, so the stored bytes stay as they came. An editable combo box
    // takes its edit text from EditRole, hence both roles.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
      return DisplayQ(items[std::size_t(index.row())].text);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return drag_offer ? f | Qt::ItemIsDragEnabled : f;
  }

  // Dragging out of the list: the program says which local files stand for the selection (it
  // may fetch them first); they go out as file URLs, with the tag for this program's own drops.
  std::function<DragOffer()> drag_offer;
  QStringList mimeTypes() const override {
    return {QStringLiteral("text/uri-list"), ToQ(kOwnDragFormat)};
  }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  // The indexes are ignored: the callback takes no argument, and the program works out for itself
  // what the selection stands for.
  QMimeData* mimeData(const QModelIndexList&) const override {
    if (!drag_offer) return nullptr;
    DragOffer offer = drag_offer();
    if (offer.paths.empty()) return nullptr;  // no drag starts
    return new detail::OfferedFiles(std::move(offer));
  }

  // An index outside 0 to n, such as -1, appends. The sorted flag is not looked at here; Add picks
  // the place and then comes through this method. Returns the row the item really got.
  int Insert(int index, ListItem it) {
    int n = int(items.size());
    if (index < 0 || index > n) index = n;
    beginInsertRows(QModelIndex(), index, index);
    items.insert(items.begin() + index, std::move(it));
    endInsertRows();
    return index;
  }
  int Add(ListItem it) {
    if (!sorted) return Insert(-1, std::move(it));
    // upper_bound places a new item behind its equals: "b" added to "a", "B", "c" gets row 2. The
    // search needs the items to be in LessNoCase order already.
    auto pos = std::upper_bound(
        items.begin(), items.end(), it.text,
        [](const std::string& t, const ListItem& e) { return LessNoCase(t, e.text); });
    return Insert(int(pos - items.begin()), std::move(it));
  }
  // Sorts once at the end rather than finding a place for each item. The reset makes the widget
  // forget its selection and current row, so callers that want to keep something must save it
  // first.
  void AddMany(std::vector<ListItem> more) {
    beginResetModel();
    if (items.empty()) {
      items = std::move(more);
    } else {
      items.reserve(items.size() + more.size());
      std::move(more.begin(), more.end(), std::back_inserter(items));
    }
    if (sorted) SortItems();
    endResetModel();
  }
  void SortItems() {
    // Stable, so that equal texts keep the order in which they were added, the same result as
    // adding them one by one through Add.
    std::stable_sort(items.begin(), items.end(), [](const ListItem& a, const ListItem& b) {
      return LessNoCase(a.text, b.text);
    });
  }
  void Remove(int index) {
    if (index < 0 || index >= int(items.size())) return;
    beginRemoveRows(QModelIndex(), index, index);
    items.erase(items.begin() + index);
    endRemoveRows();
  }
  void Clear() {
    beginResetModel();
    items.clear();
    endResetModel();
  }
  // Switching sorting off leaves the items in their present order, so no reset is needed and the
  // selection stays.
  void SetSorted(bool on) {
    sorted = on;
    if (!on) return;
    beginResetModel();
    SortItems();
    endResetModel();
  }
};

}  // namespace

// Only the callback is moved out of the offer here; its paths and tag are still read in the body.
OfferedFiles::OfferedFiles(DragOffer offer) : ready_(std::move(offer.ready)) {
  for (const std::string& path : offer.paths) urls_ << QUrl::fromLocalFile(ToQ(path));
  setUrls(urls_);
  setData(ToQ(kOwnDragFormat), QByteArray::fromStdString(offer.tag));
}

// Runs when a drop target fetches the data, not when the drag starts, so the work behind ready_ is
// put off until someone wants the files.
QVariant OfferedFiles::retrieveData(const QString& type, QMetaType meta) const {
  if (type == QStringLiteral("text/uri-list") && ready_) {
    // Another program asks for the files: they must be there. Asked once; what it said holds.
    available_ = ready_();
    ready_ = nullptr;
  }
  // Only the file list is withheld when the files could not be had; the program's own tag is still
  // handed out.
  if (!available_ && type == QStringLiteral("text/uri-list")) return {};
  return QMimeData::retrieveData(type, meta);
}

// Recognises a drag by the type of its data object, which works only inside this process; for data
// from elsewhere, or null, it returns null. Going to the object directly avoids retrieveData, so
// ready_ is not run.
const QList<QUrl>* OwnDragUrls(const QMimeData* data) {
  const auto* offered = dynamic_cast<const OfferedFiles*>(data);
  return offered != nullptr ? &offered->urls() : nullptr;
}

namespace {

// A list view that knows while a drag out of it runs, and starts no second one meanwhile (the
// program may process events while it prepares the files, and the pointer keeps moving).
bool g_dragging = false;
class ListView : public QListView {
 public:
  using QListView::QListView;

 protected:
  void startDrag(Qt::DropActions actions) override {
    if (g_dragging) return;
    g_dragging = true;
    // Blocks until the drag is over, running events meanwhile, and calls the model's mimeData on
    // the way. When that returns null it comes back at once, and the flag is cleared just the
    // same.
    QListView::startDrag(actions);
    g_dragging = false;
  }
};

// Per-list state beside the widget.
class ListState : public QObject {
 public:
  // A child of the widget, so it is destroyed with it and StateOf can find it among the children;
  // the model in turn is a child of this state.
  ListState(QWidget* w, ControlKind k, unsigned style) : QObject(w), kind(k), style(style) {
    model = new ListModel(this);
    model->sorted = style & kStyleSorted;
  }
  ControlKind kind;
  unsigned style;
  ListModel* model;
  // Row width in pixels for horizontal scrolling; 0 when none was set.
  int extent = 0;
  std::vector<int> tab_px;  // tab positions in pixels
  int suppress = 0;         // programmatic changes send no notification
};

// Returns null for a null widget or one without list state, which is how the public functions
// recognise a handle that is no list.
ListState* StateOf(QWidget* w) {
  if (!w) return nullptr;
  for (QObject* o : w->children())
    if (auto* st = dynamic_cast<ListState*>(o)) return st;
  return nullptr;
}
ListState* StateOf(Hwnd h) { return StateOf(WidgetOf(h)); }

// Silences notifications for its scope. It counts instead of setting a flag, so scopes may nest
// and the inner one does not end the outer one's silence.
struct Quiet {
  explicit Quiet(ListState* s) : s_(s) { ++s_->suppress; }
  ~Quiet() { --s_->suppress; }
  ListState* s_;
};

// Takes the first stop beyond x, so the stops must ascend. Past the last one, stops repeat evenly:
// a single stop serves as the spacing, otherwise the default does. With the one stop 40, x = 40
// gives 80 and x = 95 gives 120. With stops 40 and 100 and an average width of 8 the spacing is
// 64, so x = 110 gives 128.
int NextTab(const ListState& st, int x) {
  for (int t : st.tab_px)
    if (t > x) return t;
  int step = st.tab_px.size() == 1 ? st.tab_px[0]
                                   : kDefaultTabDlu * dialog_base_units().avg_char_width / 4;
  // A single stop of 0 would otherwise divide by zero below.
  if (step <= 0) step = 1;
  return (x / step + 1) * step;
}

// Draws the item text itself: tabs move to the list's tab stops, the rest is clipped.
class ListDelegate : public QStyledItemDelegate {
 public:
  ListDelegate(ListState* st, QObject* parent) : QStyledItemDelegate(parent), st_(st) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString text = opt.text;
    // With the text emptied the style draws only the background, selection and focus; the text
    // follows by hand, since the style knows nothing of the list's tab stops.
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    p->save();
    p->setFont(opt.font);
    p->setPen(opt.palette.color(
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    QFontMetrics fm(opt.font);
    const QRect r = opt.rect;
    const bool tabs = st_->style & kStyleTabStops;
    // Measured from the start of the text, without the indent, so tab positions do not depend on
    // kTextIndent.
    int x = 0;
    qsizetype start = 0;
    // The comparison includes the end, so an empty text or one ending in a tab makes a last pass
    // with an empty segment and leaves by the break. "ab", tab, "c" takes two passes: "ab" from 0,
    // then "c" from 3.
    while (start <= text.size()) {
      qsizetype tab = tabs ? text.indexOf(u'\t', start) : -1;
      QString seg = text.mid(start, tab < 0 ? -1 : tab - start);
      // drawText cuts off at its rectangle, so this one is made much wider than the row: in a
      // horizontally scrolled list the text may run far beyond the visible width.
      p->drawText(
          QRect(r.left() + kTextIndent + x, r.top(), r.width() * 4 + st_->extent, r.height()),
          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, seg);
      if (tab < 0) break;
      x = NextTab(*st_, x + fm.horizontalAdvance(seg));
      start = tab + 1;
    }
    p->restore();
  }

  // The width comes from the set extent alone, never from the text, and the index is ignored: all
  // rows are the same size, as the view's uniform item sizes demand.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFontMetrics fm(option.font);
    return QSize(std::max(1, st_->extent), fm.height() + 1);
  }

  void Relayout() { emit sizeHintChanged(QModelIndex()); }

 private:
  ListState* st_;
};

ListModel* ModelOf(Hwnd h) {
  ListState* st = StateOf(h);
  return st ? st->model : nullptr;
}

// Accepts a null model, so the result of ModelOf can be passed in unchecked.
bool ValidRow(const ListModel* m, int i) { return m && i >= 0 && i < int(m->items.size()); }

}  // namespace

QWidget* MakeListWidget(const ControlSpec& desc, QWidget* parent) {
  if (desc.kind == ControlKind::ListBox) {
    auto* v = new ListView(parent);
    // Created before the model and delegate are set, since the view's model lives in this state
    // and the delegate draws from it.
    auto* st = new ListState(v, desc.kind, desc.style);
    v->setModel(st->model);
    v->setItemDelegate(new ListDelegate(st, v));
    // The view measures one row and applies its size to all, which keeps the layout of very long
    // lists cheap.
    v->setUniformItemSizes(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode((desc.style & kStyleMultiSel) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    v->setHorizontalScrollBarPolicy((desc.style & kStyleHScroll) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setTextElideMode(Qt::ElideNone);
    return v;
  }
  auto* c = static_cast<QComboBox*>(NewComboWidget(parent));
  auto* st = new ListState(c, desc.kind, desc.style);
  c->setEditable(desc.kind == ControlKind::Combo);
  c->setModel(st->model);
  c->setItemDelegate(new ListDelegate(st, c));
  // A placeholder keeps Qt from selecting the first item by itself.
  c->setPlaceholderText(QStringLiteral(" "));
  // Keeps the combo box from measuring every item to find its width.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Enter in the edit field must not add the typed text to the model.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(12);
  // The edit field exists only after setEditable(true), so a plain drop-down list skips this.
  if (c->lineEdit()) c->lineEdit()->setText(ToQ(desc.text));
  return c;
}

void ConnectList(QWidget* w, ControlKind kind) {
  ListState* st = StateOf(w);
  if (!st) return;
  if (kind == ControlKind::ListBox) {
    auto* v = static_cast<QListView*>(w);
    // The selection model exists only once the view has its model, so this must come after
    // MakeListWidget. selectionChanged also fires for changes made by the program, hence the test
    // of suppress.
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v, [v, st]() {
      if (!st->suppress) Notify(HandleOf(v), kListSelChange);
    });
    QObject::connect(v, &QAbstractItemView::doubleClicked, v,
                     [v]() { Notify(HandleOf(v), kListDoubleClick); });
    return;
  }
  auto* c = static_cast<QComboBox*>(w);
  // activated fires when the user picks an item, even the one already current. textEdited below
  // likewise reports only typing, not setText, so it needs no test of suppress.
  QObject::connect(c, &QComboBox::activated, c, [c, st]() {
    if (!st->suppress) Notify(HandleOf(c), kComboSelChange);
  });
  if (c->lineEdit())
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c,
                     [c]() { Notify(HandleOf(c), kComboEditChange); });
}

void ListSetText(QWidget* w, ControlKind kind, std::string_view text) {
  auto* c = qobject_cast<QComboBox*>(w);
  if (!c) return;
  if (kind == ControlKind::Combo) {
    c->setEditText(ToQ(text));
    return;
  }
  Hwnd h = HandleOf(w);
  // A drop-down list has no free text: the first item equal but for ASCII case is selected, and
  // when there is none the selection is cleared.
  list_set_cur_sel(h, list_find_exact(h, text));
}

// An editable combo gives what stands in its edit field, re-encoded; a drop-down list gives the
// selected item's original bytes, or an empty string when nothing is selected.
std::string ListGetText(QWidget* w, ControlKind kind) {
  auto* c = qobject_cast<QComboBox*>(w);
  if (!c) return {};
  if (kind == ControlKind::Combo && c->lineEdit()) return FromQ(c->lineEdit()->text());
  ListState* st = StateOf(w);
  int i = c->currentIndex();
  return ValidRow(st->model, i) ? st->model->items[std::size_t(i)].text : std::string();
}

}  // namespace detail

using namespace detail;

// Returns the row the item landed on, which in a sorted list need not be the last, or -1 when the
// handle is no list.
int list_add(Hwnd h, std::string_view text, long value) {
  ListState* st = StateOf(h);
  if (!st) return -1;
  Quiet q(st);
  return st->model->Add(ListItem{std::string(text), value});
}

// Puts the item at the given row even in a sorted list; an index out of range appends.
int list_insert(Hwnd h, int index, std::string_view text, long value) {
  ListState* st = StateOf(h);
  if (!st) return -1;
  Quiet q(st);
  return st->model->Insert(index, ListItem{std::string(text), value});
}

void list_add_many(Hwnd h, std::vector<ListItem> items) {
  ListState* st = StateOf(h);
  if (!st) return;
  Quiet q(st);
  auto* c = qobject_cast<QComboBox*>(WidgetOf(h));
  // The model reset and the change of index both overwrite the edit field, so the typed text is
  // saved before them and put back last.
  QString edit_text = (c && c->lineEdit()) ? c->lineEdit()->text() : QString();
  st->model->AddMany(std::move(items));
  if (c) {
    c->setCurrentIndex(-1);
    if (c->lineEdit()) c->lineEdit()->setText(edit_text);
  }
}

void list_delete(Hwnd h, int index) {
  ListState* st = StateOf(h);
  if (!st) return;
  Quiet q(st);
  st->model->Remove(index);
}

void list_clear(Hwnd h) {
  ListState* st = StateOf(h);
  if (!st) return;
  Quiet q(st);
  auto* c = qobject_cast<QComboBox*>(WidgetOf(h));
  QString edit_text = (c && c->lineEdit()) ? c->lineEdit()->text() : QString();
  st->model->Clear();
  if (c && c->lineEdit()) c->lineEdit()->setText(edit_text);
}

int list_count(Hwnd h) {
  ListModel* m = ModelOf(h);
  return m ? int(m->items.size()) : -1;
}

std::string list_text(Hwnd h, int index) {
  ListModel* m = ModelOf(h);
  return ValidRow(m, index) ? m->items[std::size_t(index)].text : std::string();
}

void list_set_value(Hwnd h, int index, long value) {
  ListModel* m = ModelOf(h);
  // No change signal is needed, as the value is never drawn.
  if (ValidRow(m, index)) m->items[std::size_t(index)].value = value;
}

// Also -1 for a bad row, so a caller that stores -1 as a value cannot tell the two apart.
long list_value(Hwnd h, int index) {
  ListModel* m = ModelOf(h);
  return ValidRow(m, index) ? m->items[std::size_t(index)].value : -1;
}

int list_cur_sel(Hwnd h) {
  QWidget* w = WidgetOf(h);
  ListState* st = StateOf(w);
  if (!st) return -1;
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  auto* v = static_cast<QListView*>(w);
  // With multiple selection this is the row that has the focus, which need not be selected;
  // list_selection gives the selected ones.
  if (st->style & kStyleMultiSel) {
    QModelIndex cur = v->currentIndex();
    return cur.isValid() ? cur.row() : -1;
  }
  QModelIndexList sel = v->selectionModel()->selectedRows();
  return sel.isEmpty() ? -1 : sel.first().row();
}

void list_set_cur_sel(Hwnd h, int index) {
  QWidget* w = WidgetOf(h);
  ListState* st = StateOf(w);
  if (!st) return;
  Quiet q(st);
  bool valid = ValidRow(st->model, index);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->setCurrentIndex(valid ? index : -1);
    return;
  }
  auto* v = static_cast<QListView*>(w);
  QItemSelectionModel* sm = v->selectionModel();
  if (!valid) {
    sm->clearSelection();
    // The current row is cleared too, because list_cur_sel reads it in a multiple-selection list.
    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  QModelIndex mi = st->model->index(index);
  sm->setCurrentIndex(mi, QItemSelectionModel::ClearAndSelect);
  v->scrollTo(mi);
}

std::vector<int> list_selection(Hwnd h) {
  auto* v = qobject_cast<QListView*>(WidgetOf(h));
  std::vector<int> out;
  if (!v || !StateOf(v)) return out;
  for (const QModelIndex& mi : v->selectionModel()->selectedRows()) out.push_back(mi.row());
  // Qt returns the rows in the order of its selection ranges, not from top to bottom.
  std::sort(out.begin(), out.end());
  return out;
}

// Works on list boxes only; for a combo box the cast gives null and nothing happens. The current
// row and the scroll position stay as they are.
void list_set_sel(Hwnd h, int index, bool on) {
  auto* v = qobject_cast<QListView*>(WidgetOf(h));
  ListState* st = StateOf(v);
  if (!st) return;
  Quiet q(st);
  QItemSelectionModel* sm = v->selectionModel();
  auto flag = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
  if (index == -1) {  // every item
    int n = int(st->model->items.size());
    if (n == 0) return;
    sm->select(QItemSelection(st->model->index(0), st->model->index(n - 1)), flag);
    return;
  }
  if (!ValidRow(st->model, index)) return;
  sm->select(st->model->index(index), flag);
}

int list_find_exact(Hwnd h, std::string_view text) {
  ListModel* m = ModelOf(h);
  if (!m) return -1;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (EqualNoCase(m->items[i].text, text)) return int(i);
  return -1;
}

int list_find_prefix(Hwnd h, std::string_view text) {
  ListModel* m = ModelOf(h);
  if (!m) return -1;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const std::string& t = m->items[i].text;
    // The length test keeps shorter items from being compared. "AB" finds "abc" but not "a"; an
    // empty text finds the first item.
    if (t.size() >= text.size() && EqualNoCase(std::string_view(t).substr(0, text.size()), text))
      return int(i);
  }
  return -1;
}

void list_set_horizontal_extent(Hwnd h, int pixels) {
  QWidget* w = WidgetOf(h);
  ListState* st = StateOf(w);
  if (!st) return;
  st->extent = std::max(0, pixels);
  if (auto* v = qobject_cast<QListView*>(w)) {
    // Uniform item sizes are cached: toggling the flag drops the cached size.
    v->setUniformItemSizes(false);
    v->setUniformItemSizes(true);
    // The cast relies on MakeListWidget having given every list box a ListDelegate.
    static_cast<ListDelegate*>(v->itemDelegate())->Relayout();
  }
}

int list_horizontal_extent(Hwnd h) {
  ListState* st = StateOf(h);
  return st ? st->extent : 0;
}

void list_set_tab_stops(Hwnd h, const std::vector<int>& dialog_units) {
  QWidget* w = WidgetOf(h);
  ListState* st = StateOf(w);
  if (!st) return;
  const int avg = dialog_base_units().avg_char_width;
  st->tab_px.clear();
  // A unit is a quarter of the average character width, rounded down: with a width of 7, 40 units
  // become 70 pixels and 10 become 17. The order is kept, so the units must be given ascending for
  // NextTab.
  for (int u : dialog_units) st->tab_px.push_back(u * avg / 4);
  w->update();
  // The rows are painted on the viewport, a widget of its own, so updating the view alone would
  // not redraw them.
  if (auto* v = qobject_cast<QListView*>(w)) v->viewport()->update();
}

void list_set_sorted(Hwnd h, bool on) {
  ListState* st = StateOf(h);
  if (!st) return;
  Quiet q(st);
  if (on)
    st->style |= kStyleSorted;
  else
    st->style &= ~unsigned(kStyleSorted);
  st->model->SetSorted(on);
}

void enable_list_drag(Hwnd h, std::function<DragOffer()> offer) {
  auto* v = qobject_cast<QListView*>(WidgetOf(h));
  ListState* st = StateOf(v);
  if (!st) return;
  st->model->drag_offer = std::move(offer);
  // An empty function turns dragging off again; the model's flags follow the same member, so items
  // and view agree.
  const bool on = static_cast<bool>(st->model->drag_offer);
  v->setDragEnabled(on);
  v->setDragDropMode(on ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
  v->setDefaultDropAction(Qt::CopyAction);
}

bool drag_active() { return g_dragging; }

int list_top_index(Hwnd h) {
  QWidget* w = WidgetOf(h);
  if (!StateOf(w)) return -1;
  auto* v = qobject_cast<QListView*>(w);
  if (!v) return 0;
  // Asks for the item just inside the viewport's corner. An empty list box gives 0, as does a
  // combo box above, while -1 means the handle is no list.
  QModelIndex mi = v->indexAt(QPoint(1, 1));
  return mi.isValid() ? mi.row() : 0;
}

}  // namespace plat
