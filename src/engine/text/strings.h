// The interface's texts in each language: one table per language (strings_zh.cpp,
// strings_en.cpp), looked up by id. Texts that are English in both languages (log lines, FTP
// command names, most prompts) stay where they are used.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace res {

enum class Language { kChinese, kEnglish };
constexpr int kLanguageCount = 2;

// The language every lookup uses; Chinese until the program chooses another.
Language CurrentLanguage();
void SetLanguage(Language language);

enum class Str : int {
  // Shared buttons and captions.
  kOk,
  kCancel,
  kCancelMnemonic,
  kHelpButton,
  kSave,
  kLeave,
  // Input dialogs and the about box.
  kInputCaption,
  kPasswordCaption,
  kStandardPrompt,
  kAboutCaption,
  kAboutTitle,
  kAboutMemory,
  kAboutCoprocessor,
  kAboutDisk,
  kAboutPanes,
  kAboutWarranty,
  // Session dialog "DLG_HOST".
  kHostCaption,
  kHostProfileName,
  kHostNew,
  kHostSave,
  kHostDelete,
  kHostHostName,
  kHostHostType,
  kHostUser,
  kHostPassword,
  kHostAccount,
  kHostStartDirs,
  kHostRemoteDir,
  kHostLocalDir,
  kHostComment,
  kHostAnonymous,
  kHostSavePassword,
  kHostAutoSave,
  kHostAdvanced,
  // Advanced connection dialog "DLG_ADV_CONNECT".
  kAdvCaption,
  kAdvConnection,
  kAdvRetries,
  kAdvTimeout,
  kAdvPort,
  kAdvInitCommand,
  kAdvLocalMask,
  kAdvRemoteMask,
  kAdvPassive,
  kAdvUseFirewall,
  kAdvFirewallInfo,
  kAdvFirewallPassword,
  kAdvFirewallPort,
  kAdvFirewallSavePassword,
  kAdvFirewallType,
  // Extension list "DLG_EXTENSIONS".
  kExtCaption,
  kExtExplanation,
  kExtAsciiMode,
  kExtAdd,
  kExtDelete,
  // Session options "DLG_SES_OPTIONS".
  kSesCaption,
  kSesDoUpdate,
  kSesHash,
  kSesPasv,
  kSesSortLists,
  kSesFirewall,
  kSesTransferMode,
  kSesModeAuto,
  kSesFileNames,
  kSesUniqueSend,
  kSesUniqueRecv,
  kSesPromptNames,
  kSesLinksAs,
  kSesLinkDir,
  kSesLinkFile,
  kSesSound,
  kSesSoundNone,
  kSesSaveDefault,
  // Options hub "DLG_OPTIONS".
  kOptCaption,
  kOptProgram,
  kOptSession,
  kOptExtensions,
  kOptAssociations,
  kOptSaveDirNames,
  kOptSavePlacement,
  kOptLeave,
  // Program options "DLG_PROG_OPTIONS".
  kProgCaption,
  kProgViewer,
  kProgMailAddr,
  kProgLogFile,
  kProgDoLog,
  kProgLayout,
  kProgBonTop,
  kProgLongDir,
  kProgAutoSave,
  kProgVrfyDel,
  kProgAutoStart,
  kProgVerbose,
  kProgFontGroup,
  kProgFontSystemVar,
  kProgFontSystemFixed,
  kProgFontAnsiVar,
  kProgFontAnsiFixed,
  kProgFontCustom,
  kProgScale,
  kProgDblClkGroup,
  kProgDblClkTransfer,
  kProgDblClkView,
  kProgDblClkNothing,
  kProgRateGroup,
  kProgRecvBlock,
  kProgSendBlock,
  kProgLanguageGroup,
  kProgLanguageLocale,
  kProgLanguageChinese,
  kProgLanguageEnglish,
  // Associations "DLG_ASSOCIATE".
  kAssocCaption,
  kAssocExtension,
  kAssocProgram,
  kAssocBrowse,
  // Progress "DLG_ABORT".
  kAbortCaption,
  kAbortInfo,
  // Main window.
  kMainConnect,
  kMainCancel,
  kMainLogWindow,
  kMainHelp,
  kMainOptions,
  kMainAbout,
  kMainExit,
  kMainSendStacked,
  kMainRecvStacked,
  kMainLocalCaption,
  kMainRemoteCaption,
  // FTP menu and system menu (English in both languages).
  kMenuTitle,
  kMenuConnection,
  kMenuFtpCommands,
  kMenuClose,
  kMenuAssociate,
  kMenuOptions,
  kMenuShowLog,
  kMenuAbout,
  kSysMenuAbout,
  kSysMenuShowLog,
  // Log window.
  kLogTitle,
  kLogFileMenu,
  kLogSaveAs,
  kLogExit,
  kLogEditMenu,
  kLogCopy,
  // Message box buttons.
  kBoxYes,
  kBoxNo,
  kBoxRetry,
  kBoxAbort,
  kBoxIgnore,
  // Help window.
  kHelpTitle,
  kHelpNoTopic,
  kHelpSeeContents,
  // Prompts of the input dialogs and texts of message boxes (English in both languages).
  kPromptLocalDir,
  kPromptRemoteDir,
  kPromptNewLocalDir,
  kPromptNewRemoteDir,
  kPromptNewName,
  kPromptRemoteNameFor,
  kPromptLocalNameFor,
  kPromptLocalName,
  kPromptRemoteName,
  kPromptSite,
  kPromptCommand,
  kPromptLogFileName,
  kPromptMailAddr,
  kPromptAccountPassword,
  kPromptNeedAccount,
  kPromptNeedPassword,
  kPromptNeedFirewallPassword,
  kPromptCommandLine,
  kBoxDeleteFile,
  kBoxVerifyDeletion,
  kBoxDeleteProfile,
  kBoxLanguageNextStart,
  kBoxWindowCreationFailed,
  kBrowseTitle,
  kBrowseFilter,
  kNameLineBreak,
  kNameBracket,
  kNameEmpty,
  kNameReserved,
  // The transfer queue window and the target-exists dialog.
  kQueueTitle,
  kQueueColFile,
  kQueueColDirection,
  kQueueColSize,
  kQueueColProgress,
  kQueueColRate,
  kQueueColState,
  kQueueReceive,
  kQueueSend,
  kQueueFolder,
  kQueueWaiting,
  kQueueRunning,
  kQueueDone,
  kQueueFailed,
  kQueueSkipped,
  kQueueCancelled,
  kQueuePaused,
  kQueuePause,
  kQueueResume,
  kQueueCancelItem,
  kQueueCancelAll,
  kQueueRetry,
  kQueueClearFinished,
  kQueueClose,
  kExistsCaption,
  kExistsPrompt,
  kExistsSource,
  kExistsTarget,
  kExistsBytes,
  kExistsOverwrite,
  kExistsIfDifferent,
  kExistsResume,
  kExistsRename,
  kExistsSkip,
  kExistsApplyAll,
  kCount
};
constexpr int kStrCount = static_cast<int>(Str::kCount);

struct StringEntry {
  Str id;
  const char* text;
};
std::span<const StringEntry> ChineseStrings();
std::span<const StringEntry> EnglishStrings();

// The text of `id` in the current language ("" when a table lacks it).
const char* Text(Str id);
const char* TextIn(Language language, Str id);
// The text of `id` with its one "%s" replaced by `arg` (taken as it is, never as a format).
std::string TextWith(Str id, std::string_view arg);

}  // namespace res
