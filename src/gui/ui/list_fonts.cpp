// List font choice, the custom font, the scaled caption font and the control-colour rule.
#include "gui/ui/list_fonts.h"

#include <array>
#include <cmath>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/dialog.h"

// Chooses, creates and applies the fonts of the lists and captions, and answers control-colour
// requests. LoadListFont reads the settings and builds the custom font unless one has been made,
// then gives the six list controls the font that the setting selects. ChooseCustomListFont
// replaces the custom font, saves its description and applies it to every main window. The list
// font state is one global, while each window keeps its own caption font, remade when its base
// height changes. Only fonts created here are deleted; stock fonts are just handed out.
ListFontState g_list_fonts;

namespace {

constexpr std::size_t kFaceNameSize = 31;  // at most 30 characters
constexpr int kDefaultFontHeight = -11, kDefaultFontWeight = 400, kDefaultFontPitch = 49;
constexpr const char* kDefaultFontFace = "Courier New";
constexpr int kPitchMask = 0x03, kFixedPitch = 0x01, kVariablePitch = 0x02;
constexpr int kPitchFamilyMask = 0xFF;
// The caption font's height is BY x pixels per inch / 140. Font heights are given in pixels of a
// 96-dpi screen and the platform scales them to the real screen, so 96 here yields the real
// screen's pixels per inch in the end.
constexpr int kScreenPixelsPerInch = 96;
constexpr int kCaptionScaleDivisor = 140;

// The six controls that show the list font, by id.
constexpr std::array<int, 6> kListFontControls = {ids::kLocalDirList,  ids::kLocalFileList,
                                                  ids::kRemoteDirList, ids::kRemoteFileList,
                                                  ids::kLocalMask,     ids::kRemoteMask};

// Replaces the custom font from custom_spec, which must be filled first. The old font is deleted
// at once, so controls that show it need ApplyListFont afterwards. The made flag is set whatever
// create_font returns, so later selections do not try again.
void MakeCustomFont() {
  if (g_list_fonts.custom_font != 0) plat::delete_font(g_list_fonts.custom_font);
  g_list_fonts.custom_font = plat::create_font(g_list_fonts.custom_spec);
  g_list_fonts.custom_made = true;
}

int PlatformBy() { return plat::dialog_base_units().height; }

}  // namespace

// An absent setting and an unknown one differ: the default 1 gives the fixed system font, while 3
// or a stray 7 gives the ANSI fixed font.
ListFontKind ListFontKindFor(int font_setting) {
  switch (font_setting) {
    case 0:
      return ListFontKind::SystemProportional;
    case 1:
      return ListFontKind::SystemFixed;
    case 2:
      return ListFontKind::AnsiVariable;
    case kFontCustom:
      return ListFontKind::Custom;
    default:
      return ListFontKind::AnsiFixed;
  }
}

// Works from the settings in memory and does not read the store, so ReadListFontSettings must have
// run for saved values to count.
plat::FontSpec CustomFontSpecFromSettings() {
  plat::FontSpec desc;
  desc.height = g_program.settings.fheight;
  desc.width = g_program.settings.fwidth;
  desc.weight = g_program.settings.fweight;
  desc.pitch_family = g_program.settings.fpitch & kPitchFamilyMask;
  desc.face = g_program.settings.fname.substr(0, kFaceNameSize - 1);
  // The face may be missing here ("Courier New"): the pitch makes the platform substitute its
  // own monospace font.
  desc.fixed_pitch = (desc.pitch_family & kPitchMask) == kFixedPitch;
  return desc;
}

void ReadListFontSettings() {
  g_program.settings.font =
      static_cast<std::int16_t>(g_program.store.ReadConfigInt("FONT", kFontDefault));
  g_program.settings.fheight =
      static_cast<std::int16_t>(g_program.store.ReadConfigInt("FHEIGHT", kDefaultFontHeight));
  g_program.settings.fwidth = static_cast<std::int16_t>(g_program.store.ReadConfigInt("FWIDTH", 0));
  g_program.settings.fweight =
      static_cast<std::int16_t>(g_program.store.ReadConfigInt("FWEIGHT", kDefaultFontWeight));
  g_program.settings.fpitch =
      static_cast<std::int16_t>(g_program.store.ReadConfigInt("FPITCH", kDefaultFontPitch));
  g_program.settings.fname =
      g_program.store.ReadConfigText("FNAME", kDefaultFontFace, kFaceNameSize);
}

void ResetListFontState() {
  // The font goes first, because overwriting the state would lose the only handle to it.
  DeleteListFonts();
  g_list_fonts = ListFontState{};
}

void LoadListFont(plat::Hwnd main) {
  // The flag also marks the settings as read, so a second main window takes the font settings
  // already in memory. The custom font is made even when the setting selects a stock font.
  if (!g_list_fonts.custom_made) {
    ReadListFontSettings();
    g_list_fonts.custom_spec = CustomFontSpecFromSettings();
    MakeCustomFont();
  }
  ApplyListFont(main);
}

plat::FontId SelectListFont() {
  switch (ListFontKindFor(g_program.settings.font)) {
    case ListFontKind::SystemProportional:
      return plat::stock_font(plat::StockFont::SystemProportional);
    case ListFontKind::SystemFixed:
      return plat::stock_font(plat::StockFont::SystemFixed);
    case ListFontKind::AnsiVariable:
      return plat::stock_font(plat::StockFont::AnsiVariable);
    case ListFontKind::AnsiFixed:
      return plat::stock_font(plat::StockFont::AnsiFixed);
    case ListFontKind::Custom:
      // Reached with no font after DeleteListFonts, for example. The font is then rebuilt from the
      // settings in memory.
      if (!g_list_fonts.custom_made) {
        g_list_fonts.custom_spec = CustomFontSpecFromSettings();
        MakeCustomFont();
      }
      return g_list_fonts.custom_font;
  }
  // Every enumerator returns above; this covers a value outside the enumeration.
  return plat::stock_font(plat::StockFont::AnsiFixed);
}

plat::FontId ApplyListFont(plat::Hwnd main) {
  const plat::FontId font = SelectListFont();
  for (int id : kListFontControls) {
    const plat::Hwnd ctrl = plat::item(main, id);
    // A control that does not exist in this window is skipped, and the others still get the font.
    if (ctrl == plat::kNoWindow) continue;
    plat::set_font(ctrl, font);
    plat::update_now(ctrl);
  }
  return font;
}

void ChooseCustomListFont(plat::Hwnd owner) {
  // Without a made font the description may be empty, so the chooser starts from the settings
  // instead.
  if (!g_list_fonts.custom_made) g_list_fonts.custom_spec = CustomFontSpecFromSettings();
  // A reference, so the chooser edits the shared description that MakeCustomFont reads below.
  plat::FontSpec& desc = g_list_fonts.custom_spec;
  // The chooser's answer is not examined: a cancelled choice stores the unchanged description.
  plat::choose_font(owner, desc);
  // Brings the pitch bits into line with fixed_pitch and keeps the family bits. If 49 comes back
  // with fixed_pitch false, 49 & ~3 is 48, and adding the variable bit gives 50.
  if (((desc.pitch_family & kPitchMask) == kFixedPitch) != desc.fixed_pitch) {
    desc.pitch_family =
        (desc.pitch_family & ~kPitchMask) | (desc.fixed_pitch ? kFixedPitch : kVariablePitch);
  }
  // The same cut as in CustomFontSpecFromSettings, so the font made now and the one made from the
  // saved name agree.
  desc.face = desc.face.substr(0, kFaceNameSize - 1);

  // Selects the custom font; with a stock value left here, SelectListFont would never return the
  // new one.
  g_program.settings.font = kFontCustom;
  g_program.settings.fheight = static_cast<std::int16_t>(desc.height);
  g_program.settings.fwidth = static_cast<std::int16_t>(desc.width);
  g_program.settings.fweight = static_cast<std::int16_t>(desc.weight);
  g_program.settings.fpitch = static_cast<std::int16_t>(desc.pitch_family & kPitchFamilyMask);
  g_program.settings.fname = desc.face;
  g_program.store.WriteInt(kConfigSection, "FHEIGHT", g_program.settings.fheight);
  g_program.store.WriteInt(kConfigSection, "FWIDTH", g_program.settings.fwidth);
  g_program.store.WriteInt(kConfigSection, "FWEIGHT", g_program.settings.fweight);
  g_program.store.WriteInt(kConfigSection, "FPITCH", g_program.settings.fpitch);
  g_program.store.WriteInt(kConfigSection, "FONT", g_program.settings.font);
  g_program.store.WriteConfigText("FNAME", g_program.settings.fname);

  // This deletes the font the lists may still be showing, so the loop over all main windows has to
  // follow.
  MakeCustomFont();
  for (MainWindow* w : GuiWindows().All()) ApplyListFont(w->hwnd());
}

plat::FontId SelectCaptionFont(MainWindow* window) {
  if (window == nullptr) return plat::stock_font(plat::StockFont::AnsiVariable);
  return SelectCaptionFont(*window);
}

// Keeps one scaled font per window, tied to the base height it was made for. A changed height
// drops the old font and, if scaling is on and the height differs from the platform's, makes a new
// one. In the remaining cases the stock font is returned.
plat::FontId SelectCaptionFont(MainWindow& window) {
  CaptionFontState& state = window.caption_font;
  const int platform_by = PlatformBy();
  // A layout height of zero or less falls back to the platform's height, which also rules out
  // scaling.
  const int by = window.layout.by > 0 ? window.layout.by : platform_by;
  if (by != state.caption_by) {
    state.caption_by = by;
    if (state.scaled_caption_font != 0) {
      plat::delete_font(state.scaled_caption_font);
      state.scaled_caption_font = 0;
    }
    if (platform_by != by && g_program.settings.scale) {
      plat::FontSpec desc;
      // A height of 35 gives 35 * 96 / 140 = 24, passed as -24. By the Win32 convention a negative
      // height measures the characters without the internal leading.
      desc.height = -static_cast<int>(
          std::lround(static_cast<double>(by) * kScreenPixelsPerInch / kCaptionScaleDivisor));
      desc.width = 0;
      desc.weight = 0;
      desc.pitch_family = kVariablePitch;
      desc.face.clear();
      desc.fixed_pitch = false;
      state.scaled_caption_font = plat::create_font(desc);
      return state.scaled_caption_font;
    }
  } else if (platform_by != by && g_program.settings.scale && state.scaled_caption_font != 0) {
    return state.scaled_caption_font;
  }
  return plat::stock_font(plat::StockFont::AnsiVariable);
}

void DeleteListFonts() {
  if (g_list_fonts.custom_font != 0) plat::delete_font(g_list_fonts.custom_font);
  g_list_fonts.custom_font = 0;
  // Clearing the flag makes the next LoadListFont read the settings again and build a new font.
  g_list_fonts.custom_made = false;
}

void DeleteCaptionFont(CaptionFontState& state) {
  if (state.scaled_caption_font != 0) plat::delete_font(state.scaled_caption_font);
  // Resets the remembered height together with the handle, so no trace of the deleted font is
  // left.
  state = CaptionFontState{};
}

// AnswerControlColour casts the message code straight to ControlColourKind, so the numbers must
// agree. Reordering either enumeration so that Static or Dialog moves apart stops the build here.
static_assert(static_cast<int>(ControlColourKind::Static) ==
                  static_cast<int>(plat::ColourKind::Static) &&
              static_cast<int>(ControlColourKind::Dialog) ==
                  static_cast<int>(plat::ColourKind::Dialog));

// The answer goes back through msg.colour; the font in ControlColour is not passed on. True is
// returned even when no colour is supplied, and then the platform's defaults apply.
bool AnswerControlColour(plat::Hwnd dlg, const plat::Message& msg) {
  if (msg.type != plat::Msg::ControlColour || msg.colour == nullptr) return false;
  const ControlColour c = OnControlColour(dlg, static_cast<ControlColourKind>(msg.code));
  msg.colour->supplied = c.supplied;
  msg.colour->background = c.background;
  return true;
}

ControlColour OnControlColour(plat::Hwnd /*window*/, ControlColourKind kind) {
  ControlColour c;
  switch (kind) {
    case ControlColourKind::Button:
    case ControlColourKind::Static:
      c.supplied = true;
      c.background = plat::sys_color(plat::SysColor::ButtonFace);
      // This call can create or delete the window's scaled font, so answering a colour request may
      // change caption_font.
      c.font = SelectCaptionFont(CurrentWindow());  // a dialog of the window being handled
      break;
    case ControlColourKind::Dialog:
      c.supplied = true;
      c.background = plat::sys_color(plat::SysColor::ButtonFace);
      break;
    default:
      break;
  }
  return c;
}
