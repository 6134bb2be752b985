// The operations of the two button columns, each on the local (0) or the remote (1) side.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/qt/window.h"

enum PaneSide { kLocalSide = 0, kRemoteSide = 1 };

constexpr int kHelpDirName = 180;
constexpr int kHelpNewDir = 185;
constexpr int kHelpRemoveDir = 650;

class MainWindow;

void PaneChangeDir(MainWindow& window, int side);
void PaneMakeDir(MainWindow& window, int side);
void PaneRemoveDir(MainWindow& window, int side);
void PaneViewOrExec(MainWindow& window, int side, int view);
void PaneRename(MainWindow& window, int side);
void PaneDelete(MainWindow& window, int side);
void PaneRefresh(MainWindow& window, int side);
void PaneDirInfo(MainWindow& window, int side);

// One line of the local DirInfo text (12-hour clock, "a" / "p").
std::string DirInfoLine(std::string_view name, bool is_dir, std::uint64_t size, const std::tm& tm);
// Writes the DirInfo text of the window's local folder into `path`; false when it cannot.
bool WriteLocalDirInfo(MainWindow& window, const std::string& path);
