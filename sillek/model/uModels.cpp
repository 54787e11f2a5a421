// The model families built into the card reader, registered with the
// model-class finder on first use.
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"
#include "sillek/model/uZUVChannelModels.h"

namespace sillek {

void RegisterBuiltInModels() {
  RegisterZUV610();
  RegisterZUV610C();
  RegisterZUV64();
  RegisterZUV710();
  RegisterZUV72();
  RegisterChannelListModels();
}

}  // namespace sillek
