// Entry point of the setup reports: the registry from a family's
// controller class to its report builder, the document of a controller's
// setup copy, the export into a PDF file and the save dialog around it.
// Everything runs on the GUI thread; the registry is written while the
// program starts and only read afterwards.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "reports/ucSetupReportBuilderBase.h"
#include "reports/ucSetupReportModel.h"

namespace zuv {

class TController;

// A controller class as the registry knows it: which objects are of it,
// and (by throwing and catching a pointer of the class) which other
// registered classes are its ancestors.
struct TSetupReportControllerClass {
  std::type_index type;
  bool (*isInstance)(const TController&);
  void (*throwPointer)();
  bool (*catchesPointerOf)(void (*thrower)());
};

template <class C>
const TSetupReportControllerClass* SetupReportControllerClass() {
  static const TSetupReportControllerClass cls{
      typeid(C), [](const TController& c) { return dynamic_cast<const C*>(&c) != nullptr; },
      [] { throw static_cast<C*>(nullptr); },
      [](void (*thrower)()) {
        try {
          thrower();
        } catch (C*) {
          return true;
        } catch (...) {
          return false;
        }
        return false;
      }};
  return &cls;
}

using TSetupReportBuilderRef = std::unique_ptr<TSetupReportBuilderBase> (*)();

template <class B>
TSetupReportBuilderRef SetupReportBuilderClass() {
  return [] { return std::unique_ptr<TSetupReportBuilderBase>(std::make_unique<B>()); };
}

// Adds or replaces the pair; a missing class raises std::runtime_error
// (the controller class is tested first).
void RegisterSetupReportBuilder(const TSetupReportControllerClass* controllerClass, TSetupReportBuilderRef builderClass);
// The controller's own class first; else the most derived registered
// ancestor; else none.
TSetupReportBuilderRef FindSetupReportBuilder(const TController* controller);
std::unique_ptr<TSetupReportBuilderBase> CreateSetupReportBuilder(const TController& controller);
// A filled document of the controller's setup copy, owned by the caller.
std::unique_ptr<TSetupReportDocument> CreateSetupReportDocument(TController& controller);
// Builds the document and renders it into the file: the PDF is written
// beside the target under a temporary name and renamed over it only once
// complete, so a failure leaves an earlier file as it was.
void ExportSetupReportToPdf(TController* controller, const std::string& fileName, TSetupReportOutputMode mode);
// Asks for a file name and exports there; failures are shown as warnings.
void SaveSetupReportAs(TController* controller);

// Message boxes of the save dialog path; the GUI installs them. Default:
// nothing shown.
enum TSetupReportMessageKind : std::uint8_t { srmInformation, srmWarning };
extern std::function<void(TSetupReportMessageKind kind, const std::string& text)> SetupReportMessageProc;

// The controller's class name as messages show it ("TControllerZUV610c").
std::string ControllerClassName(const TController& controller);

}  // namespace zuv
