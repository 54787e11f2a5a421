// The one place through which the desktop program shows file dialogs and
// message boxes. TZuvDlg holds the rules (captions and button texts per
// kind, the default button, what happens once the program is closing, the
// save dialog's extension forcing and its own overwrite question); the
// widgets come from a backend that the GUI layer installs. Headless, and
// in tests, a scripted backend answers instead.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuv {

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : std::uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose,
};
using TMsgDlgButtons = std::uint16_t;  // a set: bit (1 << TMsgDlgBtn)
constexpr TMsgDlgButtons Btn(TMsgDlgBtn b) { return static_cast<TMsgDlgButtons>(1u << b); }
constexpr bool HasBtn(TMsgDlgButtons set, TMsgDlgBtn b) { return (set & Btn(b)) != 0; }

// Modal results.
enum : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrAll = 12, mrNoToAll = 13, mrYesToAll = 14,
};

// The modal result a button gives (0 for Help and Close).
int ModalResultOf(TMsgDlgBtn button);
// The translated caption of a button ("" for Help and Close) and of a kind
// ("" for mtCustom).
std::string ButtonText(TMsgDlgBtn button);
std::string DialogTypeCaption(TMsgDlgType type);

// File-dialog options.
enum TFileDlgOption : std::uint8_t {
  ofHideReadOnly = 1, ofPathMustExist = 2, ofEnableSizing = 4, ofOverwritePrompt = 8, ofFileMustExist = 16,
  ofAllowMultiSelect = 32,
};
using TFileDlgOptions = std::uint8_t;
inline constexpr TFileDlgOptions kOptionsP = ofHideReadOnly | ofPathMustExist | ofEnableSizing;
inline constexpr TFileDlgOptions kOptionsO = kOptionsP | ofOverwritePrompt;
inline constexpr TFileDlgOptions kOptionsF = kOptionsP | ofFileMustExist;
inline constexpr TFileDlgOptions kOptionsM = kOptionsF | ofAllowMultiSelect;

// One message box as the backend is to show it: every text is plain text.
struct TMsgBoxRequest {
  std::string Caption;  // never empty: the kind's caption when none was given
  std::string Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons = 0;
  std::vector<std::pair<TMsgDlgBtn, std::string>> ButtonTexts;  // in button order
  bool HasDefault = false;
  TMsgDlgBtn DefaultButton = mbOK;
};

struct TFileDlgRequest {
  bool Save = false;
  std::string Title;
  std::string InitialDir;
  std::string FileName;     // proposed name part
  std::string DefaultExt;   // without its dot
  std::string Filter;       // "text|pattern|text|pattern"
  TFileDlgOptions Options = kOptionsP;
};

class IZuvDlgBackend {
 public:
  virtual ~IZuvDlgBackend() = default;
  // The modal result of the box; a box closed without a button gives 2.
  virtual int ShowMsgBox(const TMsgBoxRequest& request) = 0;
  // True when confirmed; the chosen names (one unless multi-select).
  virtual bool ShowFileDialog(const TFileDlgRequest& request, std::vector<std::string>& files) = 0;
  // A folder; True when confirmed.
  virtual bool SelectFolder(const std::string& caption, const std::string& start, std::string& folder) = 0;
};

// What a save dialog proposes in its name box: "" when only the folder is
// wanted or when the name part is nothing but the extension (".csv").
std::string ProposedSaveName(const std::string& sInFile, bool bOnlyDir);
// The name as a save dialog returns it: with forcing, the extension
// replaced by sDefExt; otherwise sDefExt appended to a name without one.
std::string ApplyDefaultExtension(const std::string& chosen, const std::string& sDefExt, bool bForceDefExt);
// sDefExt without its leading dot.
std::string ExtensionWithoutDot(const std::string& sDefExt);

class TZuvDlg {
 public:
  // The backend (not owned) shows the widgets; none: every box gives its
  // default result and every file dialog is cancelled.
  void SetBackend(IZuvDlgBackend* backend) { FBackend = backend; }
  IZuvDlgBackend* Backend() const { return FBackend; }

  int ShowMsgBox(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 TMsgDlgBtn DefaultButton);
  int ShowMsgBox(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton);
  bool ConfirmYesNo(const std::string& Caption, const std::string& Msg);
  bool ConfirmYesNoDefaultToYes(const std::string& Caption, const std::string& Msg);
  bool ConfirmYesCancel(const std::string& Caption, const std::string& Msg);
  void ShowWrnMsg(const std::string& Msg);
  void ShowErrMsg(const std::string& Msg);
  void ShowErrMsg(const std::string& Caption, const std::string& Msg);
  void ShowInfoMsg(const std::string& Msg);
  void ShowMsg(const std::string& Msg, TMsgDlgType DlgType);

  bool OpenFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                const std::string& sFilter, std::string& sFile);
  bool OpenFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                const std::string& sFilter, TFileDlgOptions oOptions, std::string& sFile);
  bool OpenFiles(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                 const std::string& sFilter, std::vector<std::string>& sFiles);
  bool SaveFile(const std::string& sTitle, const std::string& sInFile, const std::string& sDefExt,
                const std::string& sFilter, std::string& sFile);
  bool SaveFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefaultFileName,
                const std::string& sDefExt, const std::string& sFilter, std::string& sFile);
  bool SaveFile(const std::string& sTitle, const std::string& sInFile, const std::string& sDefExt,
                const std::string& sFilter, TFileDlgOptions oOptions, bool bOnlyDir, std::string& sFile,
                bool bForceDefExt);
  bool SelectDir(const std::string& sIn, std::string& sOut);
  bool SelectDir(const std::string& sCaption, const std::string& sIn, std::string& sOut);

 private:
  IZuvDlgBackend* FBackend = nullptr;
};

TZuvDlg& ZuvDlg();

}  // namespace zuv
