// Frames from the wire: the frame parser, then every record parser of the
// command set on the payload of each frame that parsed.
#include <cstdint>
#include <cstring>

#include "tarnic/internal/reporter/jsonout.h"
#include "tarnic/pkg/serialcom/frame.h"
#include "tarnic/pkg/zuv880/com/com.h"

namespace {

class Src : public tarnic::ByteSource {
 public:
  Src(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::size_t Read(std::uint8_t* buf, std::size_t len, tarnic::Error& err) override {
    const std::size_t k = std::min(len, n_ - pos_);
    if (k) std::memcpy(buf, d_ + pos_, k);
    pos_ += k;
    if (k < len) err = tarnic::Error::Eof();
    return k;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_, pos_ = 0;
};

template <class R>
void Try(const std::vector<std::uint8_t>& p) {
  tarnic::serialcom::PayloadReader r(p);
  R rec;
  // A failed record is not shown anywhere; its list may hold up to 65535
  // zero entries, which would only slow the fuzzer down.
  if (rec.Unpack(r)) return;
  // Shown as the program shows it: through Tarnic's own JSON writer.
  (void)tarnic::reporter::EncodeJson(rec.ToJson());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnic::zuv880::com;
  Src src(data, size);
  for (int i = 0; i < 8; ++i) {
    auto f = tarnic::serialcom::ReadPkg(src);
    if (!f) break;
    const auto& p = f.value.Payload;
    (void)f.value.Describe();
    Try<InfoRsp>(p);
    Try<SensorListRsp>(p);
    Try<SensorInfoRsp>(p);
    Try<GetTimeRsp>(p);
    Try<ValuesRsp>(p);
    Try<VamoListRsp>(p);
    Try<VamoInfoRsp>(p);
    Try<OnlineSensorEvt>(p);
    Try<OnlineDataEvt>(p);
  }
  // The payload parsers on the raw input as well, for lengths the frame
  // would not reach quickly.
  std::vector<std::uint8_t> raw(data, data + size);
  Try<InfoRsp>(raw);
  Try<SensorInfoRsp>(raw);
  Try<VamoInfoRsp>(raw);
  Try<ValuesRsp>(raw);
  return 0;
}
