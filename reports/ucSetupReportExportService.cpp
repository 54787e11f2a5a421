/*
 * Turns a controller's setup copy into a report document and that document into a PDF file. A
 * registry that lives as long as the program pairs controller classes with functions that make
 * builders. CreateSetupReportDocument finds the builder, sets the texts shared by the reports and
 * then lets the builder add its content. ExportSetupReportToPdf has a renderer draw that document
 * into a temporary file, which is committed over the target at the end. SaveSetupReportAs puts the
 * file dialog in front and turns exceptions into messages, whereas the functions below it let them
 * reach their caller.
 */
#include "reports/ucSetupReportExportService.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "platform/AtomicFile.h"
#include "reports/ucSetupReportRenderer.h"

namespace zuv {

std::function<void(TSetupReportMessageKind, const std::string&)> SetupReportMessageProc;

namespace {

struct Entry {
  const TSetupReportControllerClass* cls;
  TSetupReportBuilderRef builder;
};

// The vector is made on the first call, so a registration that runs while other static objects are
// still being set up finds it ready.
std::vector<Entry>& Registry() {
  static std::vector<Entry> r;
  return r;
}

// Text made of white space only gives an empty string, which the export refuses as a missing name.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Works from the object's dynamic class, not from the declared TController.
// "zuv::TControllerZUV610c" is cut behind the last "::" to "TControllerZUV610c"; if demangling
// fails, the raw type name is used.
std::string ControllerClassName(const TController& controller) {
  const char* mangled = typeid(controller).name();
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && d != nullptr ? d : mangled;
  // The demangler allocates its result with malloc, so it is released with free; after a failure d
  // is null, which free accepts.
  std::free(d);
  if (const auto p = name.rfind("::"); p != std::string::npos) name.erase(0, p + 2);
  return name;
}

void RegisterSetupReportBuilder(const TSetupReportControllerClass* controllerClass,
                                TSetupReportBuilderRef builderClass) {
  if (controllerClass == nullptr)
    throw std::runtime_error("Setup report builder registration requires a controller class.");
  if (builderClass == nullptr) throw std::runtime_error("Setup report builder registration requires a builder class.");
  // Replacing the builder in place keeps one entry per class, so the exact search in
  // FindSetupReportBuilder has a single answer whatever the order of registration.
  for (auto& e : Registry()) {
    if (e.cls->type == controllerClass->type) {
      e.builder = builderClass;
      return;
    }
  }
  Registry().push_back({controllerClass, builderClass});
}

TSetupReportBuilderRef FindSetupReportBuilder(const TController* controller) {
  if (controller == nullptr) return nullptr;
  const std::type_index own(typeid(*controller));
  for (const auto& e : Registry())
    if (e.cls->type == own) return e.builder;
  // The most derived ancestor: the match that every other match is a base of.
  const Entry* best = nullptr;
  // This pass is reached only when the object's own class has no entry.
  for (const auto& e : Registry()) {
    if (!e.cls->isInstance(*controller)) continue;
    // The handler of the best match catches a pointer thrown by e just when e's class derives from
    // it, so e is the closer one and takes over. With A as base of B and an object derived from B,
    // B replaces A; if B was registered first, its handler does not catch an A pointer and B
    // stays.
    if (best == nullptr || best->cls->catchesPointerOf(e.cls->throwPointer)) best = &e;
  }
  return best != nullptr ? best->builder : nullptr;
}

std::unique_ptr<TSetupReportBuilderBase> CreateSetupReportBuilder(const TController& controller) {
  const TSetupReportBuilderRef ref = FindSetupReportBuilder(&controller);
  if (ref == nullptr)
    throw std::runtime_error("No setup report builder is registered for controller class \"" +
                             ControllerClassName(controller) + "\".");
  return ref();
}

std::unique_ptr<TSetupReportDocument> CreateSetupReportDocument(TController& controller) {
  const auto builder = CreateSetupReportBuilder(controller);
  auto doc = std::make_unique<TSetupReportDocument>();
  TBaseZUV* model = controller.ZUVSetupBase();
  doc->ReportTitle = LoadLangString(rsDataLoggerConfiguration);
  doc->TemplateName = builder->GetTemplateName();
  doc->DeviceDisplayName = controller.getDisplayName();
  // Without a model the version and serial number stay empty, and the builder is handed the null
  // pointer as well.
  if (model != nullptr) {
    doc->VersionText = VersionToText(model->ID.VER);
    doc->SerialNumber = std::to_string(model->SN);
  }
  doc->GeneratedAtText = FormatDateTimeKind(0, CurrentDateTime());
  doc->CoverHeroSvgResourceName = "rSVGSetupReportCoverHero";
  // The time of generation: the setup's last-change time is not kept
  // reliably and would print as a date of 1899.
  doc->FooterText = std::string(LoadLangString(rsGeneratedOn)) + " " +
                    (doc->GeneratedAtText.empty() ? std::string("---") : doc->GeneratedAtText);
  // Runs last, so the builder finds the common texts filled in and may replace them.
  builder->Build(&controller, model, doc.get());
  return doc;
}

void ExportSetupReportToPdf(TController* controller, const std::string& fileName, TSetupReportOutputMode mode) {
  if (controller == nullptr) return;
  const std::string name = Trim(fileName);
  if (name.empty()) throw std::runtime_error("The PDF export requires a target file name.");
  const std::string folder = GetFileFolder(name);
  if (!folder.empty() && !CreateFolder(folder))
    throw std::runtime_error("The PDF export cannot create the folder \"" + folder + "\".");
  // The document and the renderer are made before the temporary file, so a missing builder or
  // renderer ends the export with nothing to remove.
  const auto doc = CreateSetupReportDocument(*controller);
  if (!SetupReportRendererFactory) throw std::runtime_error("No PDF renderer is available for setup reports.");
  const auto renderer = SetupReportRendererFactory();

  // The report goes to a temporary file beside the target; only a complete
  // file replaces what the user had under that name.
  std::optional<platform::AtomicFile> tmp = platform::AtomicFile::Create(name, 0644, nullptr);
  if (!tmp || !tmp->CloseDescriptor(nullptr))
    throw std::runtime_error("The PDF export cannot write beside \"" + name + "\": " + std::strerror(errno));
  // The renderer writes by path; `tmp` removes what it left unless committed.
  renderer->ExportToPdf(*doc, tmp->tempPath(), mode);
  struct stat st{};
  // A renderer that returns without an exception may still have written nothing; testing for a
  // missing or empty file before the commit keeps such a result from replacing the target.
  if (::stat(tmp->tempPath().c_str(), &st) != 0 || st.st_size == 0)
    throw std::runtime_error("The PDF export did not create a file at \"" + name + "\".");
  if (!tmp->Commit(nullptr))
    throw std::runtime_error("The PDF export cannot replace \"" + name + "\": " + std::strerror(errno));
}

// The dialog's preparation is inside the try block too, so a standard exception from there is also
// reported as a warning. Cancelling the dialog, or having none installed, ends without a message.
void SaveSetupReportAs(TController* controller) {
  if (controller == nullptr) return;
  try {
    TBaseZUV* model = controller->ZUVSetupBase();
    TSaveFileRequest req;
    req.Title = LoadLangString(rsPleaseChooseANameAnd);
    req.FileName = GetLoggerConfigFolder() +
                   GetStampedFileName("SN", model != nullptr ? model->SN : 0, "", CurrentDateTime()) + "_config.pdf";
    req.DefaultExt = ".pdf";
    req.Filter = "ZUV logger configuration files (*.pdf)|*.pdf";
    req.OverwritePrompt = true;
    req.HideReadOnly = true;
    req.PathMustExist = true;
    req.Resizable = true;
    std::string chosen;
    if (!SaveFileDialogProc || !SaveFileDialogProc(req, chosen)) return;
    if (GetFileExtension(chosen).empty()) chosen += ".pdf";
    ExportSetupReportToPdf(controller, chosen, sromExport);
    if (SetupReportMessageProc)
      SetupReportMessageProc(srmInformation, std::string(LoadLangString(rsTheFileWasExportedTo)) + " " + chosen);
  } catch (const std::exception& e) {
    if (SetupReportMessageProc) SetupReportMessageProc(srmWarning, e.what());
  }
}

}  // namespace zuv
