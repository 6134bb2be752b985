// Whether each control's text fits the control: what a reader would see cut off.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <cstdlib>
#include <unordered_map>

#include "platform/qt/qt_internal.h"

namespace plat {

namespace {

// The text as drawn: a mnemonic's "&" takes no room.
QString Shown(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(QChar(1), u'&');
  return text;
}

// How much is drawn: the summed distance of every pixel's grey from the most common grey.
long long Ink(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  std::unordered_map<int, int> counts;
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) ++counts[grey.constScanLine(y)[x]];
  int background = 0, most = -1;
  for (auto [value, n] : counts)
    if (n > most) most = n, background = value;
  long long ink = 0;
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) ink += std::abs(grey.constScanLine(y)[x] - background);
  return ink;
}

// A one-line label may be lower than the line of the font that draws its text (Chinese in a
// Latin dialog font): its glyphs must still show whole. Drawn again with room above and below,
// the label must show no more than it does at its own size.
bool LineShowsWhole(QLabel* l) {
  const QSize size = l->size();
  const long long shown = Ink(l->grab().toImage());
  const int room = 2 * l->fontMetrics().height();
  l->resize(size.width(), size.height() + 2 * room);
  const long long whole = Ink(l->grab().toImage());
  l->resize(size);
  return shown * 100 >= whole * 99;  // one per cent for anti-aliasing at another offset
}

bool Fits(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (l->text().isEmpty()) return true;
    const QRect r = l->contentsRect();
    if (l->wordWrap()) return l->heightForWidth(r.width()) <= r.height();
    return l->fontMetrics().horizontalAdvance(l->text()) <= r.width() &&
           (!l->isVisible() || LineShowsWhole(l));
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    // The title sits over the frame with a little room at either end.
    const int room = 2 * g->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, g);
    return g->fontMetrics().horizontalAdvance(Shown(g->title())) + room / 2 <= g->width();
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    return b->fontMetrics().horizontalAdvance(Shown(b->text())) + margin <= b->width();
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    auto* b = static_cast<QAbstractButton*>(w);
    return b->text().isEmpty() || b->sizeHint().width() <= b->width();
  }
  return true;
}

}  // namespace

std::vector<std::string> clipped_texts(Hwnd window) {
  std::vector<std::string> out;
  QWidget* top = detail::WidgetOf(window);
  if (!top) return out;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!detail::HandleOf(w) || Fits(w)) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      text = g->title();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      text = b->text();
    out.push_back(detail::FromQ(text));
  }
  return out;
}

}  // namespace plat
