// Decodes arbitrary bytes as a ZUV610C memory page: the decoder must stay
// inside the page whatever its header, extended header or records claim.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ubClasses.h"
#include "drivers/zuv610c/uPageZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"

namespace {

class Sink : public zuv::TBaseFileWriter {
 public:
  explicit Sink(zuv::TBaseController* c) : TBaseFileWriter(c) {}
  void SaveValue(int, std::int64_t, float) override { ++count; }
  std::size_t count = 0;
};

class FuzzController : public zuv::TBaseController {
 public:
  FuzzController() : TBaseController(true) {}
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  zuv::TZuvRef getREF_ZUV() const override { return zuv::TZuvRef::of<zuv::TZUV610c>(); }
  zuv::TFileWriterRef getREF_FileWriter() const override { return zuv::TFileWriterRef::of<Sink>(); }
};

FuzzController& controller() {
  static std::unique_ptr<FuzzController> c = [] {
    auto p = zuv::CreateObject<FuzzController>();
    auto& m = dynamic_cast<zuv::TZUV610c&>(*p->ZUV());
    for (int i = 0; i < 31; ++i) {
      auto ch = zuv::CreateObject<zuv::TChannelZUV610c>();
      ch->Info.dGain = 1;
      m.Channels().Add(std::move(ch));
    }
    return p;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy so that any read past the end is caught.
  std::vector<std::uint8_t> page(data, data + size);
  zuv::TPageZUV610c d(&controller());
  d.setLink(0, page.empty() ? nullptr : page.data(), static_cast<int>(page.size()));
  d.readData(0);
  return 0;
}
