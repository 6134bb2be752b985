/*
 * Lays out the three input dialogs (plain, password, and one with a history list) and the about
 * box. The input dialogs share one size, the constants below and the button column from
 * AddInputButtons; the plain and password forms also share MakeInput and differ in name, caption
 * and entry style. The about box has its own grid, made from local constants. Each Make function
 * is run by TemplateForLanguage on the first request for a language, and the public functions
 * return that kept copy by reference.
 */
#include "gui/resources/input_dialog_templates.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr int kMargin = 8;
constexpr int kFieldW = 160;
// 8 + 160 + 8 = 176: the buttons begin one gap to the right of the entry field.
constexpr int kButtonX = kMargin + kFieldW + 8;
constexpr int kButtonW = 58, kButtonH = 14;
// 176 + 58 + 8 = 242, so a wider field or button widens all three input dialogs.
constexpr int kDialogW = kButtonX + kButtonW + kMargin;

// The three buttons of every input dialog, stacked on the right.
void AddInputButtons(DialogTemplate& t) {
  // The buttons are 18 apart, at 7, 25 and 43. The last ends at 57, which fits the height of 64
  // that every caller gives its dialog.
  t.items.push_back({ControlKind::DefButton, input_ids::kOk, res::Text(res::Str::kOk), kButtonX, 7,
                     kButtonW, kButtonH, kTab});
  t.items.push_back({ControlKind::Button, input_ids::kCancel, res::Text(res::Str::kCancel),
                     kButtonX, 25, kButtonW, kButtonH, kTab});
  t.items.push_back({ControlKind::Button, input_ids::kHelp, res::Text(res::Str::kHelpButton),
                     kButtonX, 43, kButtonW, kButtonH, kTab});
}

// entry_style is added to the entry field's own styles, so a caller passes just what differs: 0
// for plain text, or the password style.
DialogTemplate MakeInput(const char* name, const char* caption, unsigned entry_style) {
  DialogTemplate t{name, caption, kDialogW, 64, {}};
  // The prompt begins with the standard text and has an id, so it can be replaced. Its height of
  // 24 ends at 31, above the entry at 43.
  t.items.push_back({ControlKind::Static, input_ids::kPrompt, res::Text(res::Str::kStandardPrompt),
                     kMargin, 7, kFieldW, 24, plat::kStyleNoPrefix});
  t.items.push_back({ControlKind::Edit, input_ids::kEntry, "", kMargin, 43, kFieldW, 13,
                     kTab | plat::kStyleHScroll | entry_style});
  AddInputButtons(t);
  return t;
}

DialogTemplate MakePlainInput() {
  return MakeInput("DLG_INPUT", res::Text(res::Str::kInputCaption), 0);
}

// Has its own template name but the same control ids as the plain dialog, so code that reads
// input_ids::kEntry works with both.
DialogTemplate MakePasswordInput() {
  return MakeInput("DLG_INPUT_PASSWORD", res::Text(res::Str::kPasswordCaption),
                   plat::kStylePassword);
}

// Does not go through MakeInput, because the entry is a combo box with an id of its own, kHistory.
// Code that reads kEntry finds no such control here.
DialogTemplate MakeHistoryInput() {
  DialogTemplate t{"DLG_INPUT1",
                   res::Text(res::Str::kInputCaption),
                   kDialogW,
                   64,
                   {}};  // same size as DLG_INPUT
  // This prompt starts empty, unlike the standard one, and is only 10 high, since the combo box
  // begins at 25.
  t.items.push_back(
      {ControlKind::Static, input_ids::kPrompt, "", kMargin, 7, kFieldW, 10, plat::kStyleNoPrefix});
  // The height of 90 is more than the dialog's 64. As with Windows combo boxes, it takes in the
  // dropped list and not just the closed field.
  t.items.push_back({ControlKind::Combo, input_ids::kHistory, "", kMargin, 25, kFieldW, 90,
                     kTab | plat::kStyleSorted | plat::kStyleHScroll});
  AddInputButtons(t);
  return t;
}

DialogTemplate MakeAbout() {
  using namespace about_ids;
  // The picture's frame holds the whole 159 x 172 picture at the usual dialog fonts.
  constexpr int kPictureW = 96, kPictureH = 100;
  // The text column starts at 8 + 96 + 10 = 114, right of the picture.
  constexpr int kTextX = kMargin + kPictureW + 10, kTextW = 200, kLabelW = 64;
  // The column of 200 is split into labels of 64 and values of 136, which start at 178.
  constexpr int kValueX = kTextX + kLabelW, kValueW = kTextW - kLabelW;
  // The width is 114 + 200 + 8 = 322. The paragraphs below the picture run across both columns:
  // 322 - 16 = 306.
  constexpr int kAboutW = kTextX + kTextW + kMargin, kParagraphW = kAboutW - 2 * kMargin;
  DialogTemplate t{"DLG_ABOUT", res::Text(res::Str::kAboutCaption), kAboutW, 190, {}};
  auto& v = t.items;
  // The name must equal kAboutPictureName, under which the picture is registered. The frame ends
  // at 108, above the paragraphs that start at 118.
  v.push_back({ControlKind::Picture, kPicture, "KV_BMP", kMargin, 8, kPictureW, kPictureH});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAboutTitle), kTextX, 12, kTextW, 10});
  v.push_back({ControlKind::Static, kVersion, "", kTextX, 24, kTextW, 10});
  v.push_back({ControlKind::Static, kNotice, "", kTextX, 36, kTextW, 10});
  v.push_back({ControlKind::Static, kEnvironment, "", kTextX, 56, kTextW, 10});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kAboutMemory), kTextX, 70, kLabelW, 10});
  // The three values are right-aligned, so they all end at 178 + 136 = 314, on the right margin.
  v.push_back({ControlKind::Static, kMemory, "", kValueX, 70, kValueW, 10, plat::kStyleRight});
  v.push_back(
      {ControlKind::Static, -1, res::Text(res::Str::kAboutCoprocessor), kTextX, 82, kLabelW, 10});
  v.push_back({ControlKind::Static, kCoprocessor, "", kValueX, 82, kValueW, 10, plat::kStyleRight});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAboutDisk), kTextX, 94, kLabelW, 10});
  v.push_back({ControlKind::Static, kDisk, "", kValueX, 94, kValueW, 10, plat::kStyleRight});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAboutPanes), kMargin, 118, kParagraphW,
               24, plat::kStyleNoPrefix});
  v.push_back({ControlKind::Static, -1, res::Text(res::Str::kAboutWarranty), kMargin, 144,
               kParagraphW, 10, plat::kStyleNoPrefix});
  // Centred: (322 - 60) / 2 = 131.
  v.push_back({ControlKind::DefButton, kOk, res::Text(res::Str::kOk), (kAboutW - 60) / 2, 166, 60,
               kButtonH, kTab});
  return t;
}

}  // namespace

// Each Make function gives TemplateForLanguage a separate instance with its own static array, so
// the four dialogs do not share slots.
const DialogTemplate& InputDialogTemplate() { return res::TemplateForLanguage<MakePlainInput>(); }

const DialogTemplate& PasswordDialogTemplate() {
  return res::TemplateForLanguage<MakePasswordInput>();
}

const DialogTemplate& HistoryInputDialogTemplate() {
  return res::TemplateForLanguage<MakeHistoryInput>();
}

const DialogTemplate& AboutDialogTemplate() { return res::TemplateForLanguage<MakeAbout>(); }
