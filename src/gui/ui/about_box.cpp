// The about box "DLG_ABOUT": the picture, the version and notice lines and the system figures.
#include "gui/ui/about_box.h"

#include <cstdio>

#include "gui/app/startup.h"
#include "gui/resources/about_picture.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/files.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {
constexpr int kAboutHelpTopic = 380;
// On Linux the old processor and mode questions have one answer: a protected-mode 32/64-bit
// system with paging, shown as the old generic processor name.
constexpr int kProcessorClass = 0;
constexpr WindowingMode kMode = WindowingMode::Enhanced;
constexpr bool kPaging = true;
constexpr bool kHasCoprocessor = true;

// Centres the picture in its frame when the frame is larger; a smaller frame shows its top-left
// part, which the frame size in the template avoids at the usual dialog fonts.
void PlacePicture(plat::Hwnd dlg) {
  plat::Hwnd pic = plat::item(dlg, about_ids::kPicture);
  plat::Rect frame = plat::window_rect(pic);
  int x = frame.x, y = frame.y;
  if (frame.w > kAboutPictureWidth) x += (frame.w - kAboutPictureWidth) / 2;
  if (frame.h > kAboutPictureHeight) y += (frame.h - kAboutPictureHeight) / 2;
  int w = frame.w > kAboutPictureWidth ? kAboutPictureWidth : frame.w;
  int h = frame.h > kAboutPictureHeight ? kAboutPictureHeight : frame.h;
  plat::move(pic, x, y, w, h);
}
}  // namespace

std::string EnvironmentLine(int processor_class, WindowingMode mode, bool paging) {
  std::string s;
  switch (processor_class) {
    case 286:
      s = "286";
      break;
    case 386:
      s = "386";
      break;
    case 486:
      s = "486";
      break;
    default:
      s = "80x86";
      break;
  }
  switch (mode) {
    case WindowingMode::Enhanced:
      s += " Enhanced";
      break;
    case WindowingMode::Standard:
      s += " Standard";
      break;
    case WindowingMode::Real:
      s += " Real";
      break;
  }
  s += " Mode";
  if (paging) s += " Paged Memory";
  return s;
}

std::string CoprocessorLine(bool present) {
  return present ? "Present" : std::string("Not ") + "Present";
}

std::string FreeKbLine(std::uint64_t bytes) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%llu KB Free", static_cast<unsigned long long>(bytes / 1024));
  return buf;
}

std::string VersionLine() { return std::string("Version ") + kVersionText; }

namespace {

// The free space shown is that of the local folder of the window the box was opened for.
std::string LocalFolderShown() {
  const MainWindow* window = CurrentWindow();
  return window != nullptr ? window->local_folder : plat::current_dir();
}

}  // namespace

bool KV_ABOUTMSGPROC(plat::Hwnd dlg, const plat::Message& m) {
  if (AnswerControlColour(dlg, m)) return true;
  using namespace about_ids;
  switch (m.type) {
    case plat::Msg::InitDialog: {
      CentreDialog(dlg);
      PlacePicture(dlg);
      plat::set_item_text(dlg, kNotice, kNoticeText);
      plat::set_item_text(dlg, kVersion, VersionLine());
      plat::set_item_text(dlg, kEnvironment, EnvironmentLine(kProcessorClass, kMode, kPaging));
      plat::set_item_text(dlg, kCoprocessor, CoprocessorLine(kHasCoprocessor));
      plat::set_item_text(dlg, kMemory, FreeKbLine(plat::memory_available_kb() * 1024));
      plat::set_item_text(dlg, kDisk, FreeKbLine(plat::disk_free_kb(LocalFolderShown()) * 1024));
      plat::hook_control(plat::item(dlg, kOk), [](plat::Hwnd, const plat::Message& k) {
        if (k.type != plat::Msg::KeyDown) return false;
        if (k.param != plat::kKeyF1 && k.param != plat::kKeyF2) return false;
        ShowHelp(kAboutHelpTopic);
        return true;
      });
      return true;
    }
    case plat::Msg::Command:
      if (m.id == kOk) {
        plat::end_dialog(dlg, 1);
        return true;
      }
      if (m.id == 2) {
        plat::end_dialog(dlg, 0);
        return true;
      }
      if (m.id == 9041) {
        ShowHelp(kAboutHelpTopic);
        return true;
      }
      return false;
    case plat::Msg::Close:
      plat::end_dialog(dlg, 0);
      return true;
    default:
      return false;
  }
}

void ShowAboutBox(plat::Hwnd owner) {
  const OwnerScope handling(owner);
  RegisterAboutPicture();
  plat::run_dialog(AboutDialogTemplate(), owner, KV_ABOUTMSGPROC);
}
