/*
 * Turns simple questions ("which file?", "yes or no?") into request structures, passes them to the
 * installed backend and converts its answers into results. The short overloads forward to one full
 * version of each dialog, so the rules live there. When the program is closing or no backend is
 * set, the backend is not called: message boxes answer with their default button and file dialogs
 * report a cancel. Only a raw pointer to the backend is kept, so it has to stay alive for as long
 * as dialogs may be shown.
 */
#include "core/ucZuvDlg.h"

#include "core/ubFileUtils.h"
#include "core/ubMessages.h"
#include "core/ucLanguage.h"

namespace zuv {

// Also supplies the answer when no box can be shown, so callers compare against the same mr values
// in both cases.
int ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
  }
}

std::string ButtonText(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return std::string(LoadLangString(rsYes));
    case mbNo: return std::string(LoadLangString(rsNo));
    case mbOK: return std::string(LoadLangString(rsOK));
    case mbCancel: return std::string(LoadLangString(rsCancel));
    case mbAbort: return std::string(LoadLangString(rsCancellation));
    case mbRetry: return std::string(LoadLangString(rsRepeat));
    case mbIgnore: return std::string(LoadLangString(rsIgnore));
    case mbAll: return std::string(LoadLangString(rsAll));
    case mbNoToAll: return std::string(LoadLangString(rsNoToAll));
    case mbYesToAll: return std::string(LoadLangString(rsYesToAll));
    default: return {};
  }
}

std::string DialogTypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return std::string(LoadLangString(rsWarning));
    case mtError: return std::string(LoadLangString(rsError));
    case mtInformation: return std::string(LoadLangString(rsInformation));
    case mtConfirmation: return std::string(LoadLangString(rsConfirmation));
    default: return {};
  }
}

std::string ExtensionWithoutDot(const std::string& sDefExt) {
  // Removes one dot at most: ".csv" and "csv" both give "csv". The empty test has to come first
  // because front() needs a character.
  return !sDefExt.empty() && sDefExt.front() == '.' ? sDefExt.substr(1) : sDefExt;
}

std::string ProposedSaveName(const std::string& sInFile, bool bOnlyDir) {
  if (bOnlyDir) return {};
  const std::string name = GetFileNameOnly(sInFile);
  return name == GetFileExtension(sInFile) ? std::string() : name;
}

// The dot is optional in sDefExt: "csv" and ".csv" both become ".csv", and an empty one adds
// nothing, not even a lone dot. Unforced, "data" becomes "data.csv" while "data.txt" stays;
// forced, "data.txt" becomes "data.csv". An empty name is returned unchanged, so it never turns
// into a bare extension.
std::string ApplyDefaultExtension(const std::string& chosen, const std::string& sDefExt, bool bForceDefExt) {
  if (chosen.empty()) return chosen;
  std::string ext;
  if (!sDefExt.empty() && sDefExt.front() != '.') ext.push_back('.');
  ext += sDefExt;
  if (bForceDefExt) return ChangeFileExtension(chosen, ext);
  return GetFileExtension(chosen).empty() ? chosen + ext : chosen;
}

int TZuvDlg::ShowMsgBox(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType,
                        TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton) {
  // Once the program is closing nobody is left to answer: the default
  // button answers at once.
  if (ApplicationClosing.load() || FBackend == nullptr) return ModalResultOf(DefaultButton);
  TMsgBoxRequest r;
  r.Caption = Caption.empty() ? DialogTypeCaption(DlgType) : Caption;
  r.Text = Msg;
  r.Type = DlgType;
  r.Buttons = Buttons;
  // Walks the enumeration in order, which gives ButtonTexts its button order. A button added after
  // mbClose would be left out unless this bound moves with it. Btn(mbYes) | Btn(mbNo) is 3 and
  // gives two entries.
  for (int b = mbYes; b <= mbClose; ++b) {
    const auto btn = static_cast<TMsgDlgBtn>(b);
    if (HasBtn(Buttons, btn)) r.ButtonTexts.emplace_back(btn, ButtonText(btn));
  }
  // A default that is not among the shown buttons is passed on with HasDefault false.
  r.HasDefault = HasBtn(Buttons, DefaultButton);
  r.DefaultButton = DefaultButton;
  return FBackend->ShowMsgBox(r);
}

int TZuvDlg::ShowMsgBox(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        TMsgDlgBtn DefaultButton) {
  return ShowMsgBox(std::string(), Msg, DlgType, Buttons, DefaultButton);
}

// No is the default, so the answer is false when no box can be shown. Any result other than mrYes,
// such as a box closed without a button, also counts as no.
bool TZuvDlg::ConfirmYesNo(const std::string& Caption, const std::string& Msg) {
  return ShowMsgBox(Caption, Msg, mtConfirmation, Btn(mbYes) | Btn(mbNo), mbNo) == mrYes;
}

// The reverse of ConfirmYesNo when nobody can answer: it returns true without asking, so it suits
// only steps that may go ahead unconfirmed.
bool TZuvDlg::ConfirmYesNoDefaultToYes(const std::string& Caption, const std::string& Msg) {
  return ShowMsgBox(Caption, Msg, mtConfirmation, Btn(mbYes) | Btn(mbNo), mbYes) == mrYes;
}

bool TZuvDlg::ConfirmYesCancel(const std::string& Caption, const std::string& Msg) {
  return ShowMsgBox(Caption, Msg, mtConfirmation, Btn(mbYes) | Btn(mbCancel), mbCancel) == mrYes;
}

void TZuvDlg::ShowWrnMsg(const std::string& Msg) { ShowMsgBox(Msg, mtWarning, Btn(mbOK), mbOK); }
void TZuvDlg::ShowErrMsg(const std::string& Msg) { ShowMsgBox(Msg, mtError, Btn(mbOK), mbOK); }
void TZuvDlg::ShowErrMsg(const std::string& Caption, const std::string& Msg) {
  ShowMsgBox(Caption, Msg, mtError, Btn(mbOK), mbOK);
}
void TZuvDlg::ShowInfoMsg(const std::string& Msg) { ShowMsgBox(Msg, mtInformation, Btn(mbOK), mbOK); }
void TZuvDlg::ShowMsg(const std::string& Msg, TMsgDlgType DlgType) { ShowMsgBox(Msg, DlgType, Btn(mbOK), mbOK); }

bool TZuvDlg::OpenFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                       const std::string& sFilter, std::string& sFile) {
  return OpenFile(sTitle, sInDir, sDefExt, sFilter, kOptionsF, sFile);
}

bool TZuvDlg::OpenFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                       const std::string& sFilter, TFileDlgOptions oOptions, std::string& sFile) {
  std::vector<std::string> files;
  if (ApplicationClosing.load() || FBackend == nullptr) return false;
  TFileDlgRequest r;
  r.Title = sTitle;
  r.InitialDir = GetFileFolder(sInDir);
  r.DefaultExt = ExtensionWithoutDot(sDefExt);
  r.Filter = sFilter;
  r.Options = oOptions;
  const bool ok = FBackend->ShowFileDialog(r, files);
  // Once a dialog has run, sFile is overwritten even on a cancel, usually with ""; the early
  // return above leaves it alone. Callers should go by the return value.
  sFile = files.empty() ? std::string() : files.front();
  return ok && !sFile.empty();
}

bool TZuvDlg::OpenFiles(const std::string& sTitle, const std::string& sInDir, const std::string& sDefExt,
                        const std::string& sFilter, std::vector<std::string>& sFiles) {
  if (ApplicationClosing.load() || FBackend == nullptr) return false;
  TFileDlgRequest r;
  r.Title = sTitle;
  r.InitialDir = GetFileFolder(sInDir);
  r.DefaultExt = ExtensionWithoutDot(sDefExt);
  r.Filter = sFilter;
  r.Options = kOptionsM;
  std::vector<std::string> files;
  const bool ok = FBackend->ShowFileDialog(r, files);
  // Chosen names are appended, so entries the caller already had stay. The return value looks only
  // at the names from this dialog.
  if (ok) sFiles.insert(sFiles.end(), files.begin(), files.end());
  return ok && !files.empty();
}

bool TZuvDlg::SaveFile(const std::string& sTitle, const std::string& sInFile, const std::string& sDefExt,
                       const std::string& sFilter, std::string& sFile) {
  return SaveFile(sTitle, sInFile, sDefExt, sFilter, kOptionsO, false, sFile, false);
}

bool TZuvDlg::SaveFile(const std::string& sTitle, const std::string& sInDir, const std::string& sDefaultFileName,
                       const std::string& sDefExt, const std::string& sFilter, std::string& sFile) {
  // The delimiter keeps folder and name apart: "out" and "a.csv" would otherwise merge into one
  // name before the full version splits them again.
  return SaveFile(sTitle, AddPathDelimiter(sInDir) + sDefaultFileName, sDefExt, sFilter, sFile);
}

bool TZuvDlg::SaveFile(const std::string& sTitle, const std::string& sInFile, const std::string& sDefExt,
                       const std::string& sFilter, TFileDlgOptions oOptions, bool bOnlyDir, std::string& sFile,
                       bool bForceDefExt) {
  if (ApplicationClosing.load() || FBackend == nullptr) return false;
  // A forced extension changes the name after the dialog has checked it,
  // so the question whether to replace a file is asked here instead.
  const bool ownOverwriteCheck = bForceDefExt && (oOptions & ofOverwritePrompt) != 0;
  TFileDlgRequest r;
  r.Save = true;
  r.Title = sTitle;
  r.DefaultExt = ExtensionWithoutDot(sDefExt);
  r.Filter = sFilter;
  r.InitialDir = GetFileFolder(sInFile);
  r.FileName = ProposedSaveName(sInFile, bOnlyDir);
  // With its own check active, the dialog's prompt is switched off; the user would otherwise be
  // asked about a name that is not yet final. The other options stay as given.
  r.Options = ownOverwriteCheck ? static_cast<TFileDlgOptions>(oOptions & ~ofOverwritePrompt) : oOptions;
  // Runs more than once only when the user declines to replace an existing file.
  for (;;) {
    std::vector<std::string> files;
    const bool ok = FBackend->ShowFileDialog(r, files);
    sFile = files.empty() ? std::string() : files.front();
    if (!ok || sFile.empty()) return false;
    sFile = ApplyDefaultExtension(sFile, sDefExt, bForceDefExt);
    // Tests the final name: choosing "a.txt" with "csv" forced asks about "a.csv".
    if (ownOverwriteCheck && CheckFileExists(sFile) &&
        !ConfirmYesNo(std::string(), FormatLangString(rsTheFileAlreadyExistsReplace, sFile))) {
      // While closing, ConfirmYesNo answers No by itself, so going round again would serve no
      // purpose.
      if (ApplicationClosing.load()) return false;
      // The dialog reopens at the declined name, forced extension included, so that the user can
      // edit it instead of starting over.
      r.InitialDir = GetFileFolder(sFile);
      r.FileName = GetFileNameOnly(sFile);
      continue;
    }
    return true;
  }
}

bool TZuvDlg::SelectDir(const std::string& sIn, std::string& sOut) { return SelectDir(std::string(), sIn, sOut); }

bool TZuvDlg::SelectDir(const std::string& sCaption, const std::string& sIn, std::string& sOut) {
  if (ApplicationClosing.load() || FBackend == nullptr) return false;
  std::string folder;
  // sOut is written only on success, so a cancel keeps the caller's old folder.
  if (!FBackend->SelectFolder(sCaption, RemovePathDelimiter(sIn), folder) || folder.empty()) return false;
  // The result ends in a delimiter, so a file name can be appended directly.
  sOut = AddPathDelimiter(folder);
  return true;
}

TZuvDlg& ZuvDlg() {
  // Built on the first call and shared by all callers, so a backend set once serves them all.
  static TZuvDlg dlg;
  return dlg;
}

}  // namespace zuv
