// Settings blocks from the logger: the first byte picks the block, the rest
// is a settings-read answer (declared length, then the value). A block that
// unpacked packs back to its size, and unpacks again to an equal block
// unless a NaN threshold makes it unequal to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tarnic/pkg/zuv880/com/settings.h"

using namespace tarnic;
using namespace tarnic::zuv880;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto blocks = config::V1Collection::NewBlocks();
  auto& block = *blocks[data[0] % blocks.size()];
  serialcom::PayloadReader r(data + 1, size - 1);
  com::SettingsReadRsp rsp(block);
  if (rsp.Unpack(r)) return 0;
  serialcom::BufWriter w;
  if (block.Pack(w) || w.b.size() != block.Size()) std::abort();
  auto again = config::V1Collection::NewBlocks()[data[0] % blocks.size()];
  serialcom::PayloadReader r2(w.b);
  if (again->Unpack(r2) || r2.Len() != 0) std::abort();
  serialcom::BufWriter w2;
  again->Pack(w2);
  if (w2.b != w.b) std::abort();
  (void)block.ToJson();
  return 0;
}
