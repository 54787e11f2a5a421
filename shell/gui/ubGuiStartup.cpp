#include "shell/gui/ubGuiStartup.h"

#include <QApplication>
#include <mutex>
#include <string>

#include "core/gui/QtGuiInvoker.h"
#include "core/gui/QtZuvDlg.h"
#include "core/ubController.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/uGUIZUV610c.h"
#include "drivers/zuv610c/uTaskZUV610c.h"
#include "shell/gui/ubFrames.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufProgress.h"
#include "shell/ubRegistry.h"

namespace zuv::gui {
namespace {
TQtGuiInvoker gInvoker;
std::function<std::string()> gHeadlessDataFolder;
std::mutex gDataFolderMutex;
std::string gDataFolder;
}

void InstallGuiHooks(TMainForm* mainForm) {
  SetGuiInvoker(&gInvoker);
  QtZuvDlgBackend().SetMainWindow(mainForm);
  ZuvDlg().SetBackend(&QtZuvDlgBackend());
  TopLevelWindowEnabledProc = [](WindowHandle) { return QApplication::activeModalWidget() == nullptr; };
  SetupViewActiveProc = [](const TController& controller) {
    const TGUIApplication* app = GUIApplication();
    const TZUVBaseView* v = app ? app->CurrentView() : nullptr;
    return v != nullptr && v->IsSetupViewOf(controller);
  };
  UpdateViewProc = [](WindowHandle frame, TUpdateView reason) {
    if (TBaseFrame* f = TBaseFrame::FromHandle(frame)) f->updateView(reason);
  };
  SaveFileDialogProc = [](const TSaveFileRequest& r, std::string& FileName) {
    TFileDlgOptions o = 0;
    if (r.HideReadOnly) o |= ofHideReadOnly;
    if (r.PathMustExist) o |= ofPathMustExist;
    if (r.Resizable) o |= ofEnableSizing;
    if (r.OverwritePrompt) o |= ofOverwritePrompt;
    return ZuvDlg().SaveFile(r.Title, r.FileName, r.DefaultExt, r.Filter, o, false, FileName, r.ForceExtension);
  };
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<TProgressForm>());
  RegisterDataloggerFrames();
  // Read-outs write into the data folder of the settings. The workers get
  // it as a copy and never read the settings themselves.
  if (!gHeadlessDataFolder) gHeadlessDataFolder = ReadoutDataFolderProc;
  const std::string folder =
      mainForm ? shell::CheckDataFolder(mainForm->Settings().FUserDataFolder->AsString()) : std::string();
  if (!folder.empty()) {
    SetReadoutDataFolder(folder);
    ReadoutDataFolderProc = [] {
      std::lock_guard<std::mutex> lock(gDataFolderMutex);
      return gDataFolder;
    };
  }
}

void SetReadoutDataFolder(const std::string& folder) {
  // A worker may be asking for it right now; one that has already asked
  // keeps its copy.
  std::lock_guard<std::mutex> lock(gDataFolderMutex);
  gDataFolder = folder;
}

void RemoveGuiHooks() {
  if (gHeadlessDataFolder) ReadoutDataFolderProc = gHeadlessDataFolder;
  RegisterGuiClass(kProgressFormClass, TFrameRef{});
  SaveFileDialogProc = nullptr;
  UpdateViewProc = nullptr;
  SetupViewActiveProc = nullptr;
  TopLevelWindowEnabledProc = nullptr;
  ZuvDlg().SetBackend(nullptr);
  QtZuvDlgBackend().SetMainWindow(nullptr);
  SetGuiInvoker(nullptr);
}

}  // namespace zuv::gui
