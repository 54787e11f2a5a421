// The registry of device families: which controller class handles an
// identified logger. Each family registers its rows (device class code and
// the range of PC-interface versions it supports) when it initialises; the
// placeholder for unsupported loggers registers the fallback class.
//
// Families live in static libraries: a registration that runs from a
// static object is only linked when something references its unit, so
// each family also offers a plain registration function the program calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubZuvPort.h"

namespace zuv {

class TController;
using TControllerRef = TClassRef<TController, bool>;

enum TLoggerSupportStatus : std::uint8_t {
  lssSupported = 0,
  lssUnsupportedVersionTooLow = 1,
  lssUnsupportedVersionTooHigh = 2,
  lssUnsupportedModel = 3,
  lssUnsupportedLocked = 4,
};

struct TRegisteredZUV {
  std::uint16_t zuvClass = 0;
  std::uint16_t zuvVersion_from = 0;   // inclusive range of the port's id_ver_pc
  std::uint16_t zuvVersion_until = 0;  // (major in the high byte)
  TControllerRef ControllerRef;
};

class TRegisteredZuvList {
 public:
  void addController(std::uint16_t zuvClass, std::uint16_t zuvVersion_from, std::uint16_t zuvVersion_until,
                     TControllerRef ControllerRef);
  void SetUnsupportedController(TControllerRef controller);
  TControllerRef UnsupportedController() const { return FUnsupportedController; }
  // The class for the port's logger (the fallback unless a row matched) and
  // why: locked and too-new interfaces get the fallback before any row is
  // looked at; the first row of the class whose range holds the version wins.
  TControllerRef getController(const TZuvPort& Port, TLoggerSupportStatus& SupportStatus) const;

  int Count() const { return static_cast<int>(FItems.size()); }
  const TRegisteredZUV& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TRegisteredZUV> FItems;
  TControllerRef FUnsupportedController;
};

// Configuration-file extensions of the families (each with its dot), in
// registration order; the open dialog's filter is built from them.
class TRegisteredConfigExtList : public std::vector<std::string> {
 public:
  void Add(const std::string& ext) { push_back(ext); }
};

TRegisteredZuvList& RegisteredZuvList();
TRegisteredConfigExtList& RegisteredConfigExtList();

}  // namespace zuv
