/*
 * Turns a TSaveThreadClass value into a new save worker, returned through the base pointer so that
 * one set of calls drives the model-specific, Matlab, binary and record writers alike. A switch
 * picks the concrete type and a generic lambda constructs it with the three report callbacks.
 * Construction starts no thread: the caller can still set the lists and the time window before it
 * calls Start or Execute.
 */
#include <memory>

#include "sillek/writers/uMat.h"
#include "sillek/writers/uSaveBin.h"
#include "sillek/writers/uSaveThread.h"
#include "sillek/writers/uSaveZUV710.h"
#include "sillek/writers/uSaveZuv.h"
#include "sillek/writers/uSaveZuvRec.h"

namespace sillek {

std::unique_ptr<TSaveFileThread> CreateSaveThread(TSaveThreadClass cls, TSaveReport report, TAddReport AddReport,
                                                  TAddReport AddSaveInfo) {
  // The argument carries a type and no object: T is read from the pointer's static type, so the
  // null pointers passed below are never dereferenced.
  auto make = [&](auto* tag) -> std::unique_ptr<TSaveFileThread> {
    using T = std::remove_pointer_t<decltype(tag)>;
    // Moving out of the captured callbacks is sound because one call of CreateSaveThread runs make
    // exactly once; a second make would pass on moved-from callbacks.
    return std::make_unique<T>(std::move(report), std::move(AddReport), std::move(AddSaveInfo));
  };
  switch (cls) {
    case TSaveThreadClass::ZUV610: return make(static_cast<TSaveFileThreadZUV610*>(nullptr));
    case TSaveThreadClass::ZUV610c: return make(static_cast<TSaveFileThreadZUV610c*>(nullptr));
    case TSaveThreadClass::ZUV710: return make(static_cast<TSaveFileThreadZUV710*>(nullptr));
    case TSaveThreadClass::ZUV72: return make(static_cast<TSaveFileThreadZUV72*>(nullptr));
    case TSaveThreadClass::ZUV64: return make(static_cast<TSaveFileThreadZUV64*>(nullptr));
    case TSaveThreadClass::ZUV64b: return make(static_cast<TSaveFileThreadZUV64b*>(nullptr));
    case TSaveThreadClass::ZUV64c: return make(static_cast<TSaveFileThreadZUV64c*>(nullptr));
    case TSaveThreadClass::ZUV6x0W: return make(static_cast<TSaveFileThreadZUV6x0W*>(nullptr));
    case TSaveThreadClass::ZUV630WxD: return make(static_cast<TSaveFileThreadZUV630WxD*>(nullptr));
    case TSaveThreadClass::ZUV630WD: return make(static_cast<TSaveFileThreadZUV630WD*>(nullptr));
    case TSaveThreadClass::ZUV71: return make(static_cast<TSaveFileThreadZUV71*>(nullptr));
    case TSaveThreadClass::ZUV620c: return make(static_cast<TSaveFileThreadZUV620c*>(nullptr));
    case TSaveThreadClass::ZUV58: return make(static_cast<TSaveFileThreadZUV58*>(nullptr));
    case TSaveThreadClass::ZUV590c: return make(static_cast<TSaveFileThreadZUV590c*>(nullptr));
    case TSaveThreadClass::Matlab: return make(static_cast<TSaveMatlabFileThread*>(nullptr));
    case TSaveThreadClass::Bin: return make(static_cast<TSaveBinFileThread*>(nullptr));
    case TSaveThreadClass::Bin2: return make(static_cast<TSaveBin2FileThread*>(nullptr));
    case TSaveThreadClass::ZuvRec: return make(static_cast<TSaveZuvRecFileThread*>(nullptr));
    // TSaveThreadClass::Base has no case of its own and lands here too.
    default:
      // Families whose pages this program does not decode have no header
      // writer yet: their buffers stay empty, the rows alone are written.
      return make(static_cast<TSaveFileThread*>(nullptr));
  }
}

}  // namespace sillek
