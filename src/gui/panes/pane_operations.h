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

void PaneChangeDir(plat::Hwnd hwnd, int side);
void PaneMakeDir(plat::Hwnd hwnd, int side);
void PaneRemoveDir(plat::Hwnd hwnd, int side);
void PaneViewOrExec(plat::Hwnd hwnd, int side, int view);
void PaneRename(plat::Hwnd hwnd, int side);
void PaneDelete(plat::Hwnd hwnd, int side);
void PaneRefresh(plat::Hwnd hwnd, int side);
void PaneDirInfo(plat::Hwnd hwnd, int side);

// One line of the local DirInfo text (12-hour clock, "a" / "p").
std::string DirInfoLine(std::string_view name, bool is_dir, std::uint64_t size, const std::tm& tm);
// Writes the local DirInfo text of the current directory into `path`; false when it cannot.
bool WriteLocalDirInfo(const std::string& path);
