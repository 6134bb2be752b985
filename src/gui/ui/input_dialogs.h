// The shared input dialogs, delete confirmation, dialog centring, help and the about box.
#pragma once

#include <optional>
#include <string>

#include "engine/host.h"
#include "platform/qt/window.h"

constexpr std::size_t kPromptTextSize = 510;
constexpr std::size_t kInputTextSize = 80;
constexpr std::size_t kInputTake = 69;  // characters taken from the entry field

// The input dialogs' own fields: the prompt shown last (and of the delete confirmation)
// and the answer typed last.
extern std::string prompt_text;
extern std::string input_text;

// help_topic: what F1, F2 and the Help button open (0: the contents). buffer may be null: the
// field starts empty and the answer stays in input_text.
int InputText(int help_topic, std::string* buffer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int InputPassword(int help_topic, std::string* buffer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int InputWithHistory(int help_topic, const std::string& initial, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with the field starting from *answer, which gets the answer when confirmed.
int InputWithHistory(int help_topic, std::string* answer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The engine's text request in DLG_INPUT or DLG_INPUT_PASSWORD: the answer, or nothing when
// cancelled. The shared answer buffer is emptied afterwards (it may hold a secret).
std::optional<std::string> AskInDialog(const TextRequest& request);
int ConfirmDelete(const std::string& name);  // plat::kIdYes / kIdNo / kIdCancel
void CentreDialog(plat::Hwnd dlg);
// Every dialog procedure's answer to Msg::ControlColour: the control-colour rule of the list
// fonts (button face behind statics, buttons and the dialog). True when the message was one.
bool AnswerControlColour(plat::Hwnd dlg, const plat::Message& msg);
void ShowHelp(int topic);
void ShowAboutBox(plat::Hwnd owner);

// Dialog procedure of "DLG_ABOUT".
bool KV_ABOUTMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
