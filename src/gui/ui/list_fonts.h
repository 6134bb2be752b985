// The list font of the four file and directory lists and the two mask edits, the caption font
// of the main window's own texts, and the control-colour rule.
#pragma once

#include "platform/qt/window.h"

enum class ListFontKind { SystemProportional, SystemFixed, AnsiVariable, AnsiFixed, Custom };
constexpr int kFontCustom = 4;
constexpr int kFontDefault = 1;

// "FONT" value to the font it stands for; anything unknown is the ANSI fixed-width font.
ListFontKind ListFontKindFor(int font_setting);
// Reads "FONT" and the five custom-font keys from `_config_` into g_program.settings.
void ReadListFontSettings();
// The custom font description from the five "F..." settings of g_program.settings.
plat::FontSpec CustomFontSpecFromSettings();

struct ListFontState {
  plat::FontId custom_font = 0;  // made once, replaced by each custom choice
  plat::FontSpec custom_spec;
  bool custom_made = false;
  int caption_by = -1;  // BY the scaled caption font was made for (-1 none)
  plat::FontId scaled_caption_font = 0;
};
extern ListFontState g_list_fonts;
void ResetListFontState();  // deletes the font objects it holds

// At main-window creation: reads "FONT" and the custom description once, then ApplyListFont.
void LoadListFont(plat::Hwnd main);
// Gives the font for the current "FONT" to rows 7, 8, 9, 10, 16, 26; returns it.
plat::FontId ApplyListFont(plat::Hwnd main);
// The current list font (for measuring texts as the lists show them).
plat::FontId SelectListFont();
// The custom-font choice of the program options.
void ChooseCustomListFont(plat::Hwnd owner);
// The font for the main window's captions, buttons and statics (scaled under "SCALE").
plat::FontId SelectCaptionFont();
// Deletes the custom and scaled caption fonts (at exit).
void DeleteListFonts();

enum class ControlColourKind { MessageBox, Edit, ListBox, Button, Dialog, ScrollBar, Static };
struct ControlColour {
  bool supplied = false;  // false: the platform's default colours
  plat::Color background = 0;
  plat::FontId font = 0;  // 0 = leave the font alone
};
ControlColour OnControlColour(plat::Hwnd window, ControlColourKind kind);
