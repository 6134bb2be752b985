// Common dialogs (file open, font) and the auxiliary windows: help and the text viewer.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBrowser>
#include <cmath>

#include "platform/qt/qt_internal.h"

namespace plat {
namespace detail {
namespace {

// Runs the file and font choosers and keeps two kinds of read-only window, one shared help browser
// and text viewers. A chooser first asks for a scripted answer, then gives up as cancelled when
// headless, and only after that opens Qt's blocking dialog. The windows delete themselves on close
// and are reached through static guarded pointers that turn null with them, so later calls test
// the pointer first. A link click and follow_help_link both end in the one stored handler.
constexpr int kViewerWidth = 640, kViewerHeight = 480;
constexpr int kHelpWidth = 600, kHelpHeight = 500;
constexpr qint64 kViewerMaxBytes = 64LL * 1024 * 1024;  // larger files are shown cut

// The text viewer closes on Escape, as secondary windows of a desktop do.
class TextViewer : public QPlainTextEdit {
 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }
};

// Tracks the newest viewer only: opening another moves the pointer on and leaves the earlier
// window open.
QPointer<QPlainTextEdit>& LastViewer() {
  static QPointer<QPlainTextEdit> w;
  return w;
}

QPointer<QTextBrowser>& HelpWindow() {
  static QPointer<QTextBrowser> w;
  return w;
}

// "Programs|*.exe;*.com|All files|*.*" (or NUL-separated) to Qt's "Programs (*.exe *.com);;...".
QString QtFilter(std::string_view filter) {
  std::string f(filter);
  for (char& c : f)
    if (c == '\0') c = '|';
  // Without a separator there are no pairs to split, so the text goes to Qt as it stands.
  if (f.find('|') == std::string::npos) return ToQ(f);
  QStringList parts = ToQ(f).split(u'|');
  QStringList out;
  // Parts are taken in pairs of name and patterns. An unpaired last part is dropped, such as the
  // empty one after a closing separator: "All|*.*|" gives just "All (*.*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pat = parts[i + 1];
    pat.replace(u';', u' ');
    out << parts[i] + QStringLiteral(" (") + pat + u')';
  }
  return out.join(QStringLiteral(";;"));
}

QWidget* ParentWindow(Hwnd h) {
  QWidget* w = TopOf(h);
  return w ? w->window() : nullptr;
}

}  // namespace
}  // namespace detail

using namespace detail;

std::optional<std::string> open_file_dialog(Hwnd parent, std::string_view title,
                                            std::string_view filter) {
  EnsureApp();
  // Answered like a modal dialog named "FileOpen": text id 0 is the chosen path.
  ScriptSeen("FileOpen");
  ScriptedAnswer a;
  // Asked before the headless test, so a script can also answer where no dialog could be shown.
  if (ScriptTake("FileOpen", a)) {
    if (a.press != kIdOk) return std::nullopt;
    for (auto& [id, text] : a.texts)
      if (id == 0) return text;
    return std::nullopt;
  }
  if (is_headless()) return std::nullopt;
  QString path =
      QFileDialog::getOpenFileName(ParentWindow(parent), ToQ(title), QString(), QtFilter(filter));
  if (path.isEmpty()) return std::nullopt;
  return FromQ(QFileInfo(path).absoluteFilePath());
}

bool choose_font(Hwnd parent, FontSpec& desc) {
  EnsureApp();
  // Answered like a modal dialog named "ChooseFont": text id 0 = face, id 1 = height.
  ScriptSeen("ChooseFont");
  ScriptedAnswer a;
  if (ScriptTake("ChooseFont", a)) {
    if (a.press != kIdOk) return false;
    for (auto& [id, text] : a.texts) {
      if (id == 0) desc.face = text;
      if (id == 1) desc.height = std::atoi(text.c_str());
    }
    return true;
  }
  if (is_headless()) return false;
  // A temporary font, made only so that the dialog opens on the current choice; it is released
  // below whether or not the user accepts.
  FontId current = create_font(desc);
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, FontOf(current), ParentWindow(parent));
  delete_font(current);
  if (!ok) return false;
  QFontInfo info(chosen);
  desc.face = FromQ(info.family());
  // Stored as pixels of a 96-dpi screen, as create_font reads them.
  const int px = info.pixelSize() > 0 ? info.pixelSize() : 12;
  // At 120 dpi a 16-pixel font gives 16 * 96 / 120 = 12.8, rounded to 13 and stored as -13. The
  // lower bound of 1 keeps a tiny font from being stored as 0.
  desc.height = -std::max(1, int(std::lround(px * 96.0 / screen_logical_dpi())));
  desc.weight = info.weight();
  desc.fixed_pitch = info.fixedPitch();
  return true;
}

static std::function<void(const std::string&)>& HelpLinkHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

void set_help_link_handler(std::function<void(const std::string& href)> handler) {
  HelpLinkHandler() = std::move(handler);
}

// True means that a help window exists, even if no handler is set to act on the link.
bool follow_help_link(const std::string& href) {
  if (!HelpWindow()) return false;
  if (HelpLinkHandler()) HelpLinkHandler()(href);
  return true;
}

std::string help_window_title() {
  QPointer<QTextBrowser>& w = HelpWindow();
  return w ? FromQ(w->windowTitle()) : std::string();
}

void show_help_html(std::string_view title, std::string_view html) {
  EnsureApp();
  QPointer<QTextBrowser>& w = HelpWindow();
  // An open window is reused with its size and place; only title and page change.
  if (!w) {
    w = new QTextBrowser;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setOpenExternalLinks(false);
    w->setOpenLinks(false);  // the program turns a link into the page it names
    // The handler is looked up at each click, so one set after the window was made still takes
    // effect.
    QObject::connect(w, &QTextBrowser::anchorClicked, w, [](const QUrl& url) {
      if (HelpLinkHandler()) HelpLinkHandler()(FromQ(url.toString()));
    });
    w->resize(kHelpWidth, kHelpHeight);
  }
  w->setWindowTitle(ToQ(title));
  w->setHtml(ToQ(html));
  w->show();
  if (!is_headless()) {  // nothing to bring forward without a screen
    w->raise();
    w->activateWindow();
  }
}

void close_help() {
  if (QPointer<QTextBrowser>& w = HelpWindow(); w) {
    w->close();
    w->deleteLater();
    // Deletion is deferred, so the shared pointer is cleared at once: a show_help_html that
    // follows directly builds a new window instead of filling the dying one.
    w = nullptr;
  }
}

// Fails only when the file cannot be opened; an empty file still gets a window.
bool show_text_viewer(const std::string& path, std::string_view title) {
  EnsureApp();
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.read(kViewerMaxBytes);
  auto* v = new TextViewer;
  v->setAttribute(Qt::WA_DeleteOnClose);
  v->setReadOnly(true);
  v->setLineWrapMode(QPlainTextEdit::NoWrap);
  v->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  v->setWindowTitle(title.empty() ? QFileInfo(f).fileName() : DisplayQ(title));
  v->setPlainText(DisplayQ(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
  v->resize(kViewerWidth, kViewerHeight);
  v->show();
  v->activateWindow();  // in front with the keyboard, so Escape closes it at once
  detail::LastViewer() = v;
  // Gives the viewer a handle, without which text_viewer could not report it.
  Register(v, Entry{});
  return true;
}

Hwnd text_viewer() {
  QPlainTextEdit* v = detail::LastViewer().data();
  // A closed viewer can exist for a moment until its deferred deletion, so it must also be visible
  // to count.
  return v && v->isVisible() ? HandleOf(v) : kNoWindow;
}

std::string text_viewer_title() {
  QPlainTextEdit* v = detail::LastViewer().data();
  return v && v->isVisible() ? v->windowTitle().toStdString() : std::string();
}

bool grab_text_viewer_to_png(const std::string& path) {
  QPlainTextEdit* v = detail::LastViewer().data();
  if (!v) return false;
  // Handles pending events first, so that outstanding layout work is done before the picture is
  // taken.
  QCoreApplication::processEvents();
  QPixmap pm = v->grab();
  return !pm.isNull() && pm.save(QString::fromStdString(path), "PNG");
}

bool grab_help_to_png(const std::string& path) {
  QTextBrowser* w = HelpWindow().data();
  if (!w) return false;
  QCoreApplication::processEvents();
  QPixmap pm = w->grab();
  return !pm.isNull() && pm.save(QString::fromStdString(path), "PNG");
}

}  // namespace plat
