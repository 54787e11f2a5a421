// The bytes of every card writer's files for one fixed recording: three
// channels at different rates (short and long time steps), a gap value and
// a channel that starts late. Any change to a writer's output shows here.
#include <zlib.h>

#include "tests/sillek/writers/WriterFixture.h"

namespace sillek::test {
namespace {

constexpr std::int64_t S = kTicksPerSecond;

std::string ReadAll(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PinnedWriterTest : public WriterTest {
 protected:
  void Record() {
    auto* z = Model();
    z->SN = 321;
    const std::int64_t t0 = 86400 * S + 3723 * S;
    for (int k = 0; k < 3000; ++k) {
      Add(z, 0, t0 + k * (S / 64), static_cast<std::int16_t>((k * 37) % 2001 - 1000));
      if (k % 4 == 0) Add(z, 1, t0 + k * (S / 64), k % 200 == 0 ? 0x7FF0 : static_cast<std::int16_t>(k / 4));
      if (k >= 1000 && k % 50 == 0) Add(z, 3, t0 + k * (S / 64) + S / 3, static_cast<std::int16_t>(-k));
    }
  }
};

struct Pin {
  TSaveThreadClass cls;
  const char* name;
  std::vector<std::pair<std::string, std::uint32_t>> files;  // name, CRC-32
};

TEST_F(PinnedWriterTest, OutputBytesStayAsTheyAre) {
  const std::vector<Pin> pins = {
      {TSaveThreadClass::Base, "p.zuv", {{"p.zuv", 369182891u}}},
      {TSaveThreadClass::Matlab, "p.mat", {{"p.mat", 2076283800u}}},
      {TSaveThreadClass::Bin, "p.bin", {{"p_C0.bin", 2631070187u}, {"p_C1.bin", 3295001190u}, {"p_C3.bin", 3865189225u}}},
      {TSaveThreadClass::Bin2, "p.bin2", {{"p_C0.bin2", 899786901u}, {"p_C1.bin2", 4261231025u}, {"p_C3.bin2", 246511251u}}},
  };
  for (const Pin& p : pins) {
    save.ClearAll();
    read.ClearAll();
    fs::remove_all(dir);
    fs::create_directories(dir);
    Record();
    Choose(Path(p.name));
    Save(p.cls);
    ASSERT_EQ(LastKind(), smkDone) << p.name << " " << (lines.empty() ? "" : lines.back());
    std::vector<std::string> names;
    for (const auto& [n, crc] : p.files) {
      names.push_back(n);
      std::string bytes = ReadAll(Path(n));
      // The MAT-file header names the time it was written.
      if (p.cls == TSaveThreadClass::Matlab && bytes.size() > 116) bytes.replace(50, 66, 66, ' ');
      EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())), crc)
          << n << " (" << bytes.size() << " bytes)";
    }
    EXPECT_EQ(Files(), names) << p.name;
  }
}

}  // namespace
}  // namespace sillek::test
