// The shared input dialogs, delete confirmation, dialog centring, help and the about box.
#pragma once

#include <string>

#include "platform/qt/window.h"

constexpr std::size_t kPromptTextSize = 510;
constexpr std::size_t kInputTextSize = 80;
constexpr std::size_t kInputTake = 69;  // characters taken from the entry field

extern std::string prompt_text;
extern std::string input_text;
extern int input_help_topic;

// buffer may be null: the field starts empty and the answer stays in input_text.
int InputText(std::string* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int InputPassword(std::string* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int InputWithHistory(const std::string& initial, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int ConfirmDelete(const std::string& name);  // plat::kIdYes / kIdNo / kIdCancel
void CentreDialog(plat::Hwnd dlg);
// Every dialog procedure's answer to Msg::ControlColour: the control-colour rule of the list
// fonts (button face behind statics, buttons and the dialog). True when the message was one.
bool AnswerControlColour(plat::Hwnd dlg, const plat::Message& msg);
void ShowHelp(int topic);
void ShowAboutBox(plat::Hwnd owner);

// Dialog procedures of "DLG_INPUT" / "DLG_INPUT_PASSWORD" and of "DLG_ABOUT".
bool KV_INPUTMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
bool KV_ABOUTMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
