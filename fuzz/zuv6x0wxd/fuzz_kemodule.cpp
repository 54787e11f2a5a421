// Runs arbitrary bytes through the WLAN module's frame rules as the receiver
// does: the declared length decides how much is read (never past the
// receive buffer), the CRC is checked, and a power-on frame is turned into
// its text and version text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ubExceptions.h"
#include "drivers/zuv6x0wxd/ucKE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> buf(zuv::kKERxBufferSize, 0);
  std::size_t have = 0;
  try {
    for (;;) {
      const std::size_t need = zuv::KEFrameNeeds(buf.data(), have);
      if (need > buf.size()) std::abort();
      if (have >= need) break;
      if (have >= size) return 0;  // the frame never completes
      // Pieces of one byte: the receiver must cope with any split.
      buf[have] = data[have];
      ++have;
    }
    if (!zuv::KEFrameCrcOK(buf.data(), have)) return 0;
    if (zuv::KEFrameDataOffset(buf.data()) + zuv::KEFrameDataLength(buf.data()) > have) std::abort();
    const std::string text = zuv::KEPowerOnText(buf.data(), have);
    (void)zuv::KEFormatVersionText(text);
  } catch (const zuv::EZuv&) {
  }
  (void)zuv::KEFormatVersionText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
