// The block forms of the model's conversion and gap test give, value for
// value, what the single calls give: for the models with their own block
// loops (calibration lines looked up once per block) and for a model that
// overrides only the single calls, whose block forms must still follow them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sillek/model/uZUV.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"

using namespace sillek;

namespace {

// Only the single calls: every third raw word of channel 1 is a gap.
class TSingleOnly : public TZUV {
 public:
  float CalcChValue(std::uint32_t ch, std::int16_t x) override { return x * 0.5f + static_cast<float>(ch); }
  bool IsGAPValue(std::uint32_t ch, std::int16_t x) override { return ch == 1 && x % 3 == 0; }
};

std::unique_ptr<TZUV> Zuv710() {
  auto z = std::make_unique<TZUV710>();
  z->ID_CLASS = 0x6606;
  z->ID_VER = z->ID_VER_PC = 0x0205;
  z->X2G_GAIN_USR = 0.5f;
  z->X2G_OFS_USR = 1.0f;
  z->A_GAIN_USR[1] = 2.0f;
  z->A_OFS_USR[1] = -3.0f;
  z->A_GAIN_USR[2] = std::numeric_limits<float>::quiet_NaN();  // a broken line gives the fault value
  z->A_GAIN_USR[3] = 3e38f;                                    // beyond a float for large words
  return z;
}

std::unique_ptr<TZUV> Zuv72() {
  auto z = std::make_unique<TZUV72>();
  z->ID_CLASS = 0x6628;
  z->ID_VER = z->ID_VER_PC = 0x0200;
  z->AIN[3].chGAIN = 0.5f;
  z->AIN[3].chOFS = 10.0f;
  z->AIN[4].chGAIN = std::numeric_limits<float>::infinity();
  z->Y2G_GAIN_USR = 0.25f;
  z->Y2G_OFS_USR = -1.0f;
  return z;
}

std::unique_ptr<TZUV> Zuv610C() {
  auto z = std::make_unique<TZUV610C>();
  // Humidity (held within 0 to 100), a temperature and a second humidity id.
  for (auto [id, gain, ofs] : {std::tuple{5, 0.01f, 0.0f}, {4, 0.1f, -40.0f}, {12, 0.003f, 2.5f}}) {
    auto c = std::make_unique<TZuvChannel>();
    c->Info.chID = static_cast<std::uint16_t>(id);
    c->Info.dGain = gain;
    c->Info.dOfs = ofs;
    z->Channels.Add(std::move(c));
  }
  return z;
}

}  // namespace

TEST(ModelBlockCalls, GiveTheAnswersOfTheSingleCalls) {
  struct Case {
    const char* name;
    std::unique_ptr<TZUV> zuv;
  } cases[] = {{"base", std::make_unique<TZUV>()},
               {"single calls only", std::make_unique<TSingleOnly>()},
               {"ZUV710", Zuv710()},
               {"ZUV72", Zuv72()},
               {"ZUV610C", Zuv610C()}};
  // Every raw word once, with the gap word 0x7FF0 among them.
  std::vector<std::int16_t> x(65536);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 40503u));
  std::vector<float> y(x.size());
  for (auto& c : cases) {
    for (std::uint32_t ch = 0; ch < 24; ++ch) {
      c.zuv->CalcChValues(ch, x.data(), y.data(), x.size());
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < x.size(); ++i)
        wrong += std::bit_cast<std::uint32_t>(y[i]) != std::bit_cast<std::uint32_t>(c.zuv->CalcChValue(ch, x[i]));
      EXPECT_EQ(wrong, 0u) << c.name << " channel " << ch;

      // The first gap from several starts: the array's start, a gap
      // itself, the value after it, and the end.
      std::vector<std::size_t> gaps;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (c.zuv->IsGAPValue(ch, x[i])) gaps.push_back(i);
      EXPECT_EQ(c.zuv->HasGAPValues(ch), !gaps.empty()) << c.name << " channel " << ch;
      std::vector<std::size_t> starts{0, x.size()};
      if (!gaps.empty()) starts.insert(starts.end(), {gaps[0], gaps[0] + 1});
      for (std::size_t s : starts) {
        std::size_t want = x.size() - s;
        for (std::size_t g : gaps)
          if (g >= s) {
            want = g - s;
            break;
          }
        EXPECT_EQ(c.zuv->FindGAPValue(ch, x.data() + s, x.size() - s), want) << c.name << " channel " << ch;
      }
    }
  }
}
