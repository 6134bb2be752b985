// Every dialog template the program builds, for the tests that walk them all (texts in both
// languages, help pages naming their controls, texts fitting their controls): a new dialog is
// added here once and every one of those tests covers it.
#pragma once

#include "gui/resources/associate_dialog.h"
#include "gui/resources/dlg_abort.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/resources/session_options_templates.h"
#include "platform/qt/dialog.h"

namespace restest {

using TemplateFn = const plat::DialogTemplate& (*)();
inline constexpr TemplateFn kTemplates[] = {
    &InputDialogTemplate,          &PasswordDialogTemplate,       &HistoryInputDialogTemplate,
    &AboutDialogTemplate,          &HostDialogTemplate,           &AdvancedConnectDialogTemplate,
    &ExtensionsDialogTemplate,     &SessionOptionsDialogTemplate, &OptionsDialogTemplate,
    &ProgramOptionsDialogTemplate, &res::AssociateDialogTemplate, &DlgAbortTemplate,
};

}  // namespace restest
