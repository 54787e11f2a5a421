// The walk over a logger's page ring with page headers from the fuzzer:
// whatever the logger sends, the walk ends, lists only recordings inside the
// ring, and never reads outside a page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ubCommand.h"
#include "core/ubController.h"
#include "core/ubRecordReader.h"
#include "core/ubZUV.h"

using namespace zuv;

namespace {

class FuzzCommand : public TComCommand {
 public:
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  void readMemoryPage(std::uint32_t pageNo) override {
    TPacket& p = PacketPage();
    std::fill(p.Data.begin(), p.Data.end(), 0xFF);
    if (size < 8) return;
    // Each page's header comes from the input, chosen by its number.
    const std::size_t records = size / 8;
    const std::size_t at = (pageNo % records) * 8;
    for (std::size_t i = 0; i < 8 && i + 1 < p.Data.size(); ++i) p.Data[i + 1] = data[at + i];
  }
};

constexpr std::uint32_t kEndPage = 255;

class FuzzMemInfo : public TMemInfo {
 public:
  std::uint32_t getEndPageNo() const override { return kEndPage; }
};

class FuzzZUV : public TZUV {
 public:
  TMemInfoRef getREF_MemInfo() const override { return TMemInfoRef::of<FuzzMemInfo>(); }
};

class FuzzController : public TController {
 public:
  using TController::TController;
  TCommandRef getREF_CMD() const override { return TCommandRef::of<FuzzCommand>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<FuzzZUV>(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto c = CreateObject<FuzzController>(false);
  auto& cmd = static_cast<FuzzCommand&>(*c->CMDBase());
  cmd.data = data + 2;
  cmd.size = size - 2;
  c->ZUVWork()->MemInfo().setLastPageNo((data[0] | (data[1] << 8)) % (kEndPage + 1));
  TRecordReader r;
  r.Controller = c.get();
  try {
    r.readRecordInfo();
  } catch (const EZuv&) {
  }
  for (int i = 0; i < c->RecordInfoList()->Count(); ++i) {
    auto* it = static_cast<TRecordInfoZUV*>(c->RecordInfoList()->GetItem(i));
    if (it->getFirstPage() > it->getLastPage() || it->getLastPage() > kEndPage) __builtin_trap();
  }
  return 0;
}
