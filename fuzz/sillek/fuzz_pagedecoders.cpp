// Each page decoder over arbitrary page bytes: the first input byte chooses
// the decoder (and a model of its family becomes the active one), the rest
// is the page, cut to any length up to 1056 bytes. Samples go to an
// in-memory read list, read back to check the block coding as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uPageFamilies.h"
#include "sillek/pages/uPageChannelList.h"
#include "sillek/pages/uPageZUV710.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sillek;
  if (size < 2) return 0;
  const std::uint8_t pick = data[0];
  std::vector<std::uint8_t> page(data + 1, data + std::min<std::size_t>(size, kPageSize + 1));

  std::unique_ptr<TPage> decoder;
  std::unique_ptr<TZUV> zuv;
  // The channel-list loggers, with a few channels for the header items.
  const auto listModel = [&](std::unique_ptr<TZuvListModel> z, std::uint16_t cls) {
    z->ID_CLASS = cls;
    z->ID_VER = static_cast<std::uint16_t>(0x0100 + pick);
    for (int i = 0; i < 6; ++i) z->Channels.Add(std::make_unique<chlist::TZuvChannel>(z->Unit));
    zuv = std::move(z);
  };
  if (pick % 16 >= 8) {
    switch (pick % 16) {
      case 8: decoder = CreatePage(TPageClass::ZUV6x0W); listModel(std::make_unique<TZUV610WxD>(), 0x6617); break;
      case 9: decoder = CreatePage(TPageClass::ZUV630WxD); listModel(std::make_unique<TZUV630WxD>(), 0x6621); break;
      case 10: decoder = CreatePage(TPageClass::ZUV630WD); listModel(std::make_unique<TZUV630WD>(), 0x6621); break;
      case 11: decoder = CreatePage(TPageClass::ZUV620c); listModel(std::make_unique<TZUV620C>(), 0x6619); break;
      case 12: decoder = CreatePage(TPageClass::ZUV71); listModel(std::make_unique<TZUV71>(), 0x6626); break;
      case 13: decoder = CreatePage(TPageClass::ZUV58); listModel(std::make_unique<TZUV58>(), 0x6616); break;
      case 14: decoder = CreatePage(TPageClass::ZUV590c); listModel(std::make_unique<TZUV590C>(), 0x6615); break;
      default: {
        // ZUV72: eight-slot bursts; the option bit picks the 200 g sensor,
        // the next one a degenerate input gain.
        decoder = CreatePage(TPageClass::ZUV72_V1);
        auto z = std::make_unique<TZUV72>();
        z->ID_CLASS = 0x6628;
        z->ID_VER = 0x0205;
        z->ID_VER_PC = 0x0200;
        z->INT_CFG = (pick & 0x80) ? (1u << TZUV72::cINT_200G) : 0;
        z->AIN[7].chGAIN = (pick & 0x40) ? 0.0f : 1.0f;
        zuv = std::move(z);
        break;
      }
    }
  } else switch (pick % 8) {
    case 0: decoder = CreatePage(TPageClass::ZUV610_V1); zuv = std::make_unique<TZUV610>(); break;
    case 1: {
      decoder = CreatePage(TPageClass::ZUV610_V3);
      auto z = std::make_unique<TZUV610>();
      z->ID_CLASS = 0x6601;
      z->ID_VER = 0x0588;
      z->INT_CH_EXT = pick;  // limits for all channels, remapped
      z->INT_CFG = (pick & 0x80) ? (1u << cINT_CHX) : 0;
      zuv = std::move(z);
      break;
    }
    case 2: {
      decoder = CreatePage(TPageClass::ZUV610c);
      auto z = std::make_unique<TZUV610C>();
      for (int i = 0; i < 32; ++i) z->Channels.Add(std::make_unique<TZuvChannel>());
      zuv = std::move(z);
      break;
    }
    case 3: decoder = CreatePage(TPageClass::ZUV64); zuv = std::make_unique<TZUV64>(); break;
    case 4: decoder = CreatePage(TPageClass::ZUV64B); zuv = std::make_unique<TZUV64b>(); break;
    case 5: decoder = CreatePage(TPageClass::ZUV64C); zuv = std::make_unique<TZUV64c>(); break;
    default: {
      // ZUV710, older or newer pages; the option byte picks the 200 g
      // sensor and the analog inputs' calibration.
      decoder = CreatePage(pick % 8 == 6 ? TPageClass::ZUV710_V1 : TPageClass::ZUV710_V2);
      auto z = std::make_unique<TZUV710>();
      z->ID_CLASS = 0x6606;
      z->ID_VER = 0x0205;
      z->INT_CFG = (pick & 0x80) ? (1u << TZUV710::cINT_200G) : 0;
      z->A_GAIN_USR[0] = (pick & 0x40) ? 0.0f : 1.0f;
      zuv = std::move(z);
      break;
    }
  }
  ZUVList().Clear();
  TZUV* active = ZUVList().Add(std::move(zuv));
  auto& buffers = ReadBufferList();
  buffers.ClearAll();
  buffers.SetUseFileStream(false);
  buffers.SetActiveZUV(active);

  decoder->BeginRead();
  // The page twice: the burst state carried from one page meets the next.
  for (int i = 0; i < 2; ++i) {
    decoder->New(0, page.data(), static_cast<std::uint16_t>(page.size()));
    decoder->ReadData();
  }
  decoder->FinishRead();

  buffers.EndRead();
  buffers.BeginSave();
  for (int i = 0; i < buffers.Count(); ++i) {
    auto* b = buffers.GetItem(i);
    std::int64_t n = 0;
    std::int16_t v;
    float f;
    if (b->TakesIntRecords())
      while (!b->SaveComplete() && b->GetSaveIntValue(b->GetSaveTime(), v)) ++n;
    else
      while (!b->SaveComplete() && b->GetSaveSingleValue(b->GetSaveTime(), f)) ++n;
    if (n != b->Cnt()) std::abort();  // every sample written comes back
  }
  buffers.ClearAll();
  return 0;
}
