// List boxes, drop-down lists and combo boxes over one item model (platform internal).
#pragma once

#include <QWidget>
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

}  // namespace plat::detail
