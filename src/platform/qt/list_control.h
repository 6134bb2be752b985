// List boxes, drop-down lists and combo boxes over one item model (platform internal).
#pragma once

#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "platform/qt/window.h"

namespace plat::detail {

QWidget* MakeListWidget(const ControlSpec& desc, QWidget* parent);
// Signals of a new list control to notifications; does nothing for other widgets.
void ConnectList(QWidget* w, ControlKind kind);
void ListSetText(QWidget* w, ControlKind kind, std::string_view text);
std::string ListGetText(QWidget* w, ControlKind kind);
QWidget* NewComboWidget(QWidget* parent);

// The files a drag out of a list offers. Another program that asks for their URLs waits for
// the offer's `ready` first (once); no URLs when it said they did not all arrive.
class OfferedFiles : public QMimeData {
 public:
  explicit OfferedFiles(DragOffer offer);
  const QList<QUrl>& urls() const { return urls_; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType meta) const override;

 private:
  QList<QUrl> urls_;
  mutable std::function<bool()> ready_;
  mutable bool available_ = true;
};
// The URLs of a drag out of one of this program's lists, without waiting for them; nullptr for
// a drag from elsewhere.
const QList<QUrl>* OwnDragUrls(const QMimeData* data);

}  // namespace plat::detail
