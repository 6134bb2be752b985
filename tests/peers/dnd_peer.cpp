// The second window of the drag-and-drop tests, standing in for the desktop's file manager: a
// plain Qt window that takes file URLs dropped on it (text/uri-list), copying each file into
// its folder, and offers its own files as file URLs when the user drags from it.
// Usage: korvel-dnd-peer TITLE FOLDER [FILE...]; on standard output it says what entered, what
// was dropped and "copied NAME" for each file it took (for the tests' failure messages).
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Peer : public QWidget {
 public:
  Peer(QString folder, QStringList offer) : folder_(std::move(folder)), offer_(std::move(offer)) {
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    std::printf("drag entered: %s\n", e->mimeData()->formats().join(u' ').toUtf8().constData());
    std::fflush(stdout);
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    std::printf("dropped: %d files\n", int(e->mimeData()->urls().size()));
    for (const QUrl& url : e->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QString name = QFileInfo(url.toLocalFile()).fileName();
      if (QFile::copy(url.toLocalFile(), folder_ + u'/' + name))
        std::printf("copied %s\n", name.toUtf8().constData());
    }
    std::fflush(stdout);
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override { pressed_at_ = e->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) || offer_.isEmpty()) return;
    if ((e->position().toPoint() - pressed_at_).manhattanLength() <
        QApplication::startDragDistance())
      return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : offer_) urls << QUrl::fromLocalFile(f);
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QString folder_;
  QStringList offer_;
  QPoint pressed_at_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  QStringList offer;
  for (int i = 3; i < argc; ++i) offer << QString::fromLocal8Bit(argv[i]);
  Peer peer(QString::fromLocal8Bit(argv[2]), offer);
  peer.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  peer.setGeometry(880, 80, 300, 300);  // beside the main window of the tests
  peer.show();
  return app.exec();
}
