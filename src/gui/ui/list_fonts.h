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

class MainWindow;

// The custom list font: the program's one, as the settings describe it.
struct ListFontState {
  plat::FontId custom_font = 0;  // made once, replaced by each custom choice
  plat::FontSpec custom_spec;
  bool custom_made = false;
};
extern ListFontState g_list_fonts;
void ResetListFontState();  // deletes the font objects it holds

// A main window's caption font (MainWindow::caption_font), deleted with its state.
struct CaptionFontState;
void DeleteCaptionFont(CaptionFontState& state);

// At main-window creation: reads "FONT" and the custom description once, then ApplyListFont.
void LoadListFont(plat::Hwnd main);
// Gives the font for the current "FONT" to rows 7, 8, 9, 10, 16, 26 of the window; returns it.
plat::FontId ApplyListFont(plat::Hwnd main);
// The current list font (for measuring texts as the lists show them).
plat::FontId SelectListFont();
// The custom-font choice of the program options; every main window shows the new font.
void ChooseCustomListFont(plat::Hwnd owner);
// The font for a main window's captions, buttons and statics (scaled under "SCALE"); without a
// window, the one for the platform's base units.
plat::FontId SelectCaptionFont(MainWindow& window);
plat::FontId SelectCaptionFont(MainWindow* window);
// Deletes the custom font (at exit).
void DeleteListFonts();

enum class ControlColourKind { MessageBox, Edit, ListBox, Button, Dialog, ScrollBar, Static };
struct ControlColour {
  bool supplied = false;  // false: the platform's default colours
  plat::Color background = 0;
  plat::FontId font = 0;  // 0 = leave the font alone
};
ControlColour OnControlColour(plat::Hwnd window, ControlColourKind kind);
