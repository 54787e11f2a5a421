/*
 * Connects the core's hook variables and class registry to Qt widgets, and disconnects them again.
 * The hooks that need the application object look it up at each call instead of capturing it, so
 * they can be installed before it exists and do nothing, or answer false, without it.
 * InstallGuiHooks has to run before core code relies on a hook.
 */
#include "shell/gui/ubGuiStartup.h"

#include <QApplication>
#include <string>

#include "core/gui/QtGuiInvoker.h"
#include "core/gui/QtZuvDlg.h"
#include "core/ubController.h"
#include "core/ubGUIDatalogger.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/gui/uScreensZUV610c.h"
#include "drivers/zuv6x0wxd/gui/uScreensZUV6x0WxD.h"
#include "drivers/zuv880/gui/uScreensZUV880.h"
#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/viewer/gui/ufViewer.h"
#include "reports/ucSetupReportExportService.h"
#include "shell/gui/ubFrames.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufProgress.h"

namespace zuv::gui {
namespace {
TQtGuiInvoker gInvoker;

// Asking makes the viewer view if there is none yet, because ViewerView() creates it on first use.
// The result is null without an application object or when the view is of another class.
datafiles::TViewViewer* LiveViewer() {
  TGUIApplication* app = GUIApplication();
  return app ? dynamic_cast<datafiles::TViewViewer*>(app->ViewerView()) : nullptr;
}
}

void InstallGuiHooks(TMainForm* mainForm) {
  SetGuiInvoker(&gInvoker);
  QtZuvDlgBackend().SetMainWindow(mainForm);
  ZuvDlg().SetBackend(&QtZuvDlgBackend());
  // The handle plays no part: the answer depends only on whether a modal dialog is open in the
  // application.
  TopLevelWindowEnabledProc = [](WindowHandle) { return QApplication::activeModalWidget() == nullptr; };
  SetupViewActiveProc = [](const TController& controller) {
    const TGUIApplication* app = GUIApplication();
    const TZUVBaseView* v = app ? app->CurrentView() : nullptr;
    return v != nullptr && v->IsSetupViewOf(controller);
  };
  UpdateViewProc = [](WindowHandle frame, TUpdateView reason) {
    // A worker may name a frame that has been destroyed since; the lookup then gives null and the
    // update is dropped.
    if (TBaseFrame* f = TBaseFrame::FromHandle(frame)) f->updateView(reason);
  };
  SaveFileDialogProc = [](const TSaveFileRequest& r, std::string& FileName) {
    // Each true field adds its flag: HideReadOnly and OverwritePrompt alone give ofHideReadOnly |
    // ofOverwritePrompt. The chosen name comes back through FileName.
    TFileDlgOptions o = 0;
    if (r.HideReadOnly) o |= ofHideReadOnly;
    if (r.PathMustExist) o |= ofPathMustExist;
    if (r.Resizable) o |= ofEnableSizing;
    if (r.OverwritePrompt) o |= ofOverwritePrompt;
    return ZuvDlg().SaveFile(r.Title, r.FileName, r.DefaultExt, r.Filter, o, false, FileName, r.ForceExtension);
  };
  SetupReportMessageProc = [](TSetupReportMessageKind kind, const std::string& text) {
    // Every kind other than srmInformation is shown as a warning.
    if (kind == srmInformation)
      ZuvDlg().ShowInfoMsg(text);
    else
      ZuvDlg().ShowWrnMsg(text);
  };
  PreviewReportExportProc = [](TController& c, const std::string& file) {
    ExportSetupReportToPdf(&c, file, sromPreview);
  };
  SaveSetupReportProc = [](TController& c) { SaveSetupReportAs(&c); };
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<TProgressForm>());
  RegisterDataloggerFrames();
  RegisterScreensZUV610c();
  RegisterScreensZUV6x0WxD();
  RegisterScreensZUV880();
  datafiles::InstallDataFilesView();
  datafiles::InstallViewerView();
  // Real-Time in the Dataloggers view starts the viewer's live view.
  SetRealtimeViewerHooks({[] {
                            if (datafiles::TViewViewer* v = LiveViewer()) v->InitializeRT();
                          },
                          [] {
                            // A viewer not made yet starts no live view; asking is no reason to make it.
                            const TGUIApplication* app = GUIApplication();
                            if (app == nullptr || !app->ViewerViewMade()) return false;
                            const datafiles::TViewViewer* v = LiveViewer();
                            return v != nullptr && v->InitializingRealtime();
                          }});
}

void RemoveGuiHooks() {
  // Taken down roughly in reverse: the live view hooks go before the viewer they reach, and the
  // dialog backend and the invoker, which were set first, go last.
  SetRealtimeViewerHooks({});
  datafiles::RemoveViewerView();
  datafiles::RemoveDataFilesView();
  RegisterGuiClass(kProgressFormClass, TFrameRef{});
  SetupReportMessageProc = nullptr;
  SaveSetupReportProc = nullptr;
  PreviewReportExportProc = nullptr;
  SaveFileDialogProc = nullptr;
  UpdateViewProc = nullptr;
  SetupViewActiveProc = nullptr;
  TopLevelWindowEnabledProc = nullptr;
  ZuvDlg().SetBackend(nullptr);
  QtZuvDlgBackend().SetMainWindow(nullptr);
  SetGuiInvoker(nullptr);
}

}  // namespace zuv::gui
