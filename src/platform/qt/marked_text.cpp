// Coloured texts: the status lines in the error colour and the marked lines of the log window.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Colours text in two ways: set_text_color recolours a whole widget through its palette and keeps
// the colour in the handle's entry, while the edit functions put a bold character format on text
// inside a QPlainTextEdit document. text_color answers from the entry, edit_line_color from the
// document itself. On a handle that is no plain-text edit the edit functions do nothing or answer
// kDefaultColor.
QTextCharFormat MarkedFormat(Color c) {
  QTextCharFormat f;
  f.setForeground(ToColor(c));
  f.setFontWeight(QFont::Bold);  // seen also by those who cannot tell the colour
  return f;
}

}  // namespace
}  // namespace detail

using namespace detail;

void set_text_color(Hwnd h, Color c) {
  Entry* e = Lookup(h);
  if (!e || e->text_color == c) return;
  QWidget* w = e->widget;
  e->text_color = c;
  QPalette pal = w->palette();
  const QPalette own = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette();
  // Labels draw with WindowText and edits with Text, so both are set; kDefaultColor takes the
  // parent's colours back.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
    pal.setColor(role, c == kDefaultColor ? own.color(role) : ToColor(c));
  w->setPalette(pal);
  w->update();
}

Color text_color(Hwnd h) {
  const Entry* e = Lookup(h);
  return e ? e->text_color : kDefaultColor;
}

void edit_append_marked(Hwnd h, std::string_view text, Color color) {
  auto* e = qobject_cast<QPlainTextEdit*>(WidgetOf(h));
  if (!e) return;
  QTextCursor c = e->textCursor();
  // textCursor() gives a copy, and moving it to the end drops its selection, so the insertion
  // replaces nothing.
  c.movePosition(QTextCursor::End);
  c.insertText(EditLines(text), MarkedFormat(color));
  e->setTextCursor(c);
  e->ensureCursorVisible();
}

void edit_mark_last_line(Hwnd h, Color color) {
  auto* e = qobject_cast<QPlainTextEdit*>(WidgetOf(h));
  if (!e) return;
  // A text ending in a newline leaves an empty last block, so "a\nb\n" marks "b".
  QTextBlock b = e->document()->lastBlock();
  while (b.isValid() && b.text().isEmpty()) b = b.previous();
  if (!b.isValid()) return;
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.mergeCharFormat(MarkedFormat(color));
}

Color edit_line_color(Hwnd h, int line) {
  auto* e = qobject_cast<QPlainTextEdit*>(WidgetOf(h));
  if (!e) return kDefaultColor;
  const QTextBlock b = e->document()->findBlockByNumber(line);
  if (!b.isValid() || b.text().isEmpty()) return kDefaultColor;
  const QTextCharFormat f = b.begin().fragment().charFormat();
  if (!f.hasProperty(QTextFormat::ForegroundBrush)) return kDefaultColor;
  return Color(f.foreground().color().rgb() & 0xFFFFFFu);
}

}  // namespace plat
