// The decoded buffers of whole card images, pinned by checksum: the bytes of
// every temporary buffer file, and the samples read back from file and from
// memory buffers. Any change to what the card reader reads or stores shows here.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUV.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardImages.h"

using namespace sillek;
namespace fs = std::filesystem;

namespace {

// One card image and its expected checksums: make writes the image to the path it is given.
struct TPin {
  const char* name;
  std::function<void(const std::string&)> make;
  std::uint32_t files;    // CRC-32 of the buffer files' bytes, in the list's order
  std::uint32_t samples;  // CRC-32 of every buffer's samples read back
};

// Continues a running zlib CRC-32: passing the last result back in gives the same sum as one call
// over the joined bytes, and 0 starts a new one. The length must fit zlib's 32 bit uInt.
std::uint32_t Crc(std::uint32_t crc, const void* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

// Keeps the image directory and decodes into the global lists, which it empties before and after
// the test.
class DecodePinned : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sillek-pinned-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ZUVList().Clear();
    ReadBufferList().ClearAll();
  }
  void TearDown() override {
    ReadBufferList().ClearAll();
    // Decode() may have left the list on memory buffers; this puts it back to files for whatever
    // runs next.
    ReadBufferList().SetUseFileStream(true);
    ZUVList().Clear();
    fs::remove_all(dir_);
  }

  // Scans and decodes the image; false when the decode failed.
  bool Decode(const std::string& image, bool fileStream) {
    ZUVList().Clear();
    auto& buffers = ReadBufferList();
    buffers.ClearAll();
    // Set while the list is empty, so all buffers of one decode are of the same kind.
    buffers.SetUseFileStream(fileStream);
    TExtCard card;
    card.Add(image);
    TRecInfoList list;
    if (!ScanCard(card, list)) return false;
    for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->Selected = true;
    bool failed = false;
    // Uses |= so that a report after the failure cannot clear the flag.
    TReadCardDataThread decode(card, list, [&](int, int kind, std::int64_t) { failed |= kind == cmkFailed; });
    decode.Start();
    decode.WaitFor();
    // No buffers counts as failure too; otherwise the checksums would be taken over nothing.
    return !failed && buffers.Count() > 0;
  }

  // Sums the raw files in list order, so a change in the order of the buffers shows as well as a
  // change in their bytes.
  static std::uint32_t FileBytes() {
    std::uint32_t crc = 0;
    const auto& l = ReadBufferList();
    for (int i = 0; i < l.Count(); ++i) {
      std::ifstream in(l.GetItem(i)->ExtFileName(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      crc = Crc(crc, bytes.data(), bytes.size());
    }
    return crc;
  }

  // Sums each buffer's channel and count, then each sample's time and value, in the machine's own
  // byte order.
  static std::uint32_t Samples() {
    std::uint32_t crc = 0;
    auto& l = ReadBufferList();
    l.BeginSave();
    for (int i = 0; i < l.Count(); ++i) {
      TBufferBaseData* b = l.GetItem(i);
      const std::uint32_t head[2] = {b->Channel(), static_cast<std::uint32_t>(b->Cnt())};
      crc = Crc(crc, head, sizeof head);
      // Reading a value moves the buffer on, and a negative time ends it, so each round must take
      // exactly one sample.
      for (std::int64_t t; (t = b->GetSaveTime()) >= 0;) {
        std::int16_t iv = 0;
        float fv = 0;
        std::uint32_t v = 0;
        if (b->TakesIntRecords()) {
          EXPECT_TRUE(b->GetSaveIntValue(t, iv));
          // Goes through uint16 to avoid sign extension: -1 is summed as 0x0000FFFF.
          v = static_cast<std::uint16_t>(iv);
        } else {
          EXPECT_TRUE(b->GetSaveSingleValue(t, fv));
          // Takes the float's bits, so even a change in the last place alters the sum.
          v = std::bit_cast<std::uint32_t>(fv);
        }
        crc = Crc(Crc(crc, &t, sizeof t), &v, sizeof v);
      }
    }
    l.EndSave();
    return crc;
  }

  fs::path dir_;
};

TEST_F(DecodePinned, BufferBytesAndSamplesStayAsTheyAre) {
  // Enough pages that every channel fills several blocks and gatherings.
  constexpr std::int64_t kClusters = 900;
  // The sums depend on kClusters and on the bytes the image makers write, so changing either moves
  // them although the reader is the same.
  const std::vector<TPin> pins = {
      {"4 channels", [](const std::string& p) { cardfixture::MakeImage610(p, kClusters, 4); }, 3139025945u, 1948140251u},
      {"15 channels", [](const std::string& p) { cardfixture::MakeImage610(p, kClusters, 15); }, 1829127857u, 1863034973u},
      {"ZUV710 bursts", [](const std::string& p) { cardfixture::MakeImage710(p, kClusters); }, 3416552586u, 866562425u},
      {"channel list", [](const std::string& p) { cardfixture::MakeImageChannelList(p, kClusters); }, 405717721u, 2518557145u},
  };
  // One path for all images; each pin overwrites the one before.
  const std::string image = (dir_ / "card.dat").string();
  for (const TPin& pin : pins) {
    SCOPED_TRACE(pin.name);
    pin.make(image);
    ASSERT_TRUE(Decode(image, true));
    EXPECT_EQ(FileBytes(), pin.files);
    EXPECT_EQ(Samples(), pin.samples);
    // Decoded again into memory, where no files exist to sum; the samples must match the same pin
    // as those read from files.
    ASSERT_TRUE(Decode(image, false));
    EXPECT_EQ(Samples(), pin.samples);
  }
}

}  // namespace
