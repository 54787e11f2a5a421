// MAT-files read by scipy, binary files parsed by hand, record files
// checked by unzip and read back by the core's container reader.
#include <cmath>
#include <cstring>

#include "WriterFixture.h"
#include "core/ubZuvZip.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/writers/uAnsi.h"
#include "sillek/writers/uMat.h"
#include "sillek/writers/uSaveZuvRec.h"

using namespace sillek;
using namespace sillek::test;

namespace {
// One second in ticks. A tick is 976.5625 ns, which makes S 1,024,000. S / 2, S / 16 and S / 64
// are therefore exact, while S / 3 is cut to 341,333.
constexpr std::int64_t S = kTicksPerSecond;

std::string ReadAll(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads a little-endian number at pos whatever the byte order of the host. The loop starts at the
// highest byte, so the bytes 9C FF become 0xFF9C, which is -100 as a 16-bit integer. at() throws
// when the file is shorter than the test expects.
template <class T>
T LE(const std::string& s, std::size_t pos) {
  std::uint64_t v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s.at(pos + i));
  T out;
  // The value is narrowed to an integer of the target's width before its bits are copied. Copying
  // four bytes straight out of the 64-bit v would take the wrong half on a big-endian host.
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&out, &v, 8);
  } else if constexpr (sizeof(T) == 4) {
    const auto u = static_cast<std::uint32_t>(v);
    std::memcpy(&out, &u, 4);
  } else {
    const auto u = static_cast<std::uint16_t>(v);
    std::memcpy(&out, &u, 2);
  }
  return out;
}

// Python script that loads a MAT-file and prints it as JSON. The codec is given because the texts
// are stored as 16-bit units. NaN is turned into None, since json.dumps would otherwise print a
// bare NaN, which the JSON parser on the C++ side rejects. An empty cell becomes an empty string.
const char* kMatReader = R"PY(
import sys, json, math
import scipy.io as sio
m = sio.loadmat(sys.argv[1], uint16_codec='utf_16_le')
z = m['ZUV']
cell = lambda k: [''.join(x.flatten().tolist()) if x.size else '' for x in m[k][:, 0]]
out = {
  'shape': list(z.shape),
  'creator': str(m['InfoCreator'][0]),
  'start': str(m['InfoStartTime'][0]),
  'start2000': float(m['InfoStartTime_2000_01_01'][0][0]),
  'moduls': cell('InfoModuls'), 'sn': cell('InfoSN'),
  'names': cell('InfoChannelNames'), 'units': cell('InfoChannelUnits'),
  'z': [[None if math.isnan(v) else v for v in row] for row in z.tolist()],
}
print(json.dumps(out))
)PY";
}  // namespace

TEST_F(WriterTest, MatFileReadByScipy) {
  auto* z = Model();
  z->SN = 99;
  const std::int64_t t0 = 3 * S;
  // Two channels with no time in common: the matrix gets a column for each distinct time, here 0,
  // 0.5 and 1 s after t0, and a channel has NaN where it has no sample.
  Add(z, 0, t0, 2);
  Add(z, 0, t0 + S, 4);
  Add(z, 5, t0 + S / 2, 6);
  Choose(Path("m.mat"));
  Save(TSaveThreadClass::Matlab);
  ASSERT_EQ(LastKind(), smkDone);
  std::ofstream(Path("r.py")) << kMatReader;
  int rc = 0;
  const std::string out = RunCmd("/usr/bin/python3 " + Path("r.py") + " " + Path("m.mat") + " 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["shape"], nlohmann::json({3, 3}));  // (channels + 1) x time steps
  // InfoModuls has one entry for each channel, whereas the serial numbers, names and units below
  // start with an extra entry for the time row. An index into one list is thus off by one in the
  // others.
  EXPECT_EQ(j["moduls"], nlohmann::json({"99", "99"}));
  EXPECT_EQ(j["sn"], nlohmann::json({"", "99", "99"}));
  EXPECT_EQ(j["names"], nlohmann::json({"time", "Ch0", "Ch5"}));
  EXPECT_EQ(j["units"], nlohmann::json({"s", "\xC2\xB0" "C", "\xC2\xB0" "C"}));
  // The absolute start is kept apart from the matrix, in days since 2000-01-01, here 3 / 86400.
  // The time row itself starts at 0 and counts in seconds.
  EXPECT_DOUBLE_EQ(j["start2000"].get<double>(), TicksToDays(t0));
  EXPECT_EQ(j["start"], "01/01/2000 00:00:03");
  EXPECT_NE(j["creator"].get<std::string>().find(" Vv"), std::string::npos) << j["creator"];
  const auto& m = j["z"];
  EXPECT_EQ(m[0], nlohmann::json({0.0, 0.5, 1.0}));
  // Raw 2 and 4 become 2 * 0.5 + 1 = 2 and 4 * 0.5 + 1 = 3. The null between them is the column of
  // channel 5, whose raw 6 gives 4.
  EXPECT_EQ(m[1], nlohmann::json({2.0, nullptr, 3.0}));
  EXPECT_EQ(m[2], nlohmann::json({nullptr, 4.0, nullptr}));
  // The header's fixed tail.
  const std::string raw = ReadAll(Path("m.mat"));
  EXPECT_EQ(raw.substr(0, 50), "MATLAB 5.0 MAT-file, Platform: PCWIN, Created on: ");
  // The last four bytes of the 128-byte header are the version 0x0100 and the byte order mark,
  // both as a little-endian writer leaves them. The length is passed explicitly because the text
  // begins with a zero byte.
  EXPECT_EQ(raw.substr(124, 4), std::string("\x00\x01IM", 4));
}

TEST_F(WriterTest, MatFileSplitsAtTheColumnLimit) {
  auto* z = Model();
  // 2500 times under a limit of 1000 columns make files of 1000, 1000 and 500 columns. The last
  // one starts with sample 2000, at 2000 s.
  for (int k = 0; k < 2500; ++k) Add(z, 0, k * S, 1);
  Choose(Path("big.mat"));
  SetMatMaxColumns(1000);
  Save(TSaveThreadClass::Matlab);
  // The limit is not part of the fixture and outlasts this test, so it is put back before the
  // first ASSERT, which could leave the function early.
  SetMatMaxColumns(0xFFFFFFFFu);
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"big.mat", "big_E1.mat", "big_E2.mat"}));
  std::ofstream(Path("r.py")) << kMatReader;
  const std::string out = RunCmd("/usr/bin/python3 " + Path("r.py") + " " + Path("big_E2.mat"));
  auto j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << out;
  // The row count stays at two, time and channel 0; only the columns are shared out among the
  // files.
  EXPECT_EQ(j["shape"], nlohmann::json({2, 500}));
  EXPECT_DOUBLE_EQ(j["start2000"].get<double>(), TicksToDays(2000 * S));
}

// Up to four data bytes fit into the 8-byte tag itself (small element); longer data follow a full
// 8-byte tag and are padded to a multiple of 8. Text takes two bytes a character, so "ab" with 4
// bytes is still small and "abc" with 6 is not.
TEST(MatElements, SmallAndFullElements) {
  const std::string f = (std::filesystem::temp_directory_path() / ("mtl_" + std::to_string(::getpid()))).string();
  TOutputFile o;
  o.Create(f);
  TMtlWriter w(o);
  w.WriteMtlArrayName("ZUV");
  w.WriteMtlArrayName("InfoSN");
  w.WriteMtlCharData("ab");
  w.WriteMtlCharData("abc");
  // None of the four elements leaves a tag open, so completing one must throw. It must add nothing
  // to the file either, since the expected bytes end with "abc".
  EXPECT_THROW(w.CompleteMtlTag(), EMtlHeaderError);
  o.Commit();
  const std::string s = ReadAll(f);
  std::remove(f.c_str());
  // Each piece is built with its length because it contains zero bytes. Literals are split after
  // \x00 where the next letter, such as b, would count as a hex digit.
  const std::string want = std::string("\x01\x00\x03\x00ZUV\x00", 8) +                                  // small name
                           std::string("\x01\x00\x00\x00\x06\x00\x00\x00InfoSN\x00\x00", 16) +         // full name
                           std::string("\x04\x00\x04\x00" "a\x00" "b\x00", 8) +                      // small text
                           std::string("\x04\x00\x00\x00\x06\x00\x00\x00" "a\x00" "b\x00" "c\x00\x00\x00", 16);
  EXPECT_EQ(s, want);
}

TEST_F(WriterTest, BinaryFilesPerChannel) {
  auto* z = Model();
  z->SN = 5;
  // Channel 2: samples at 0 and 10 s with a gap between; channel 5: one
  // sample.
  const std::int64_t t0 = 86400 * S + 3723 * S;  // 2000-01-02 01:02:03
  // Channel 2 has two real values 10 s apart. Its gap at 4 s is left out of the file, and ".bin"
  // stores no times that would show where it was.
  Add(z, 2, t0, 100);
  Add(z, 2, t0 + 4 * S, 0x7FF0);
  Add(z, 2, t0 + 10 * S, -100);
  Add(z, 5, t0 + S, 7);
  Choose(Path("b.bin"));
  Save(TSaveThreadClass::Bin);
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"b_C2.bin", "b_C5.bin"}));
  const std::string s = ReadAll(Path("b_C2.bin"));
  // The unit is written in the ANSI code page, where the degree sign is one byte instead of two.
  // The expected text needs the same conversion, or every offset after it would be off by one.
  const std::string head = "02.01.2000 01:02:03;ZUV5;Ch2;" + ToAnsi("\xC2\xB0" "C") + ";";
  ASSERT_EQ(s.substr(0, head.size()), head);
  // Three 4-byte floats follow the text: gain, offset and the mean interval in seconds, here (10 -
  // 0) / (2 - 1). Then come the mark and the raw 16-bit values up to the end of the file.
  std::size_t p = head.size();
  EXPECT_EQ(LE<float>(s, p), 0.5f);
  EXPECT_EQ(LE<float>(s, p + 4), 1.0f);
  EXPECT_EQ(LE<float>(s, p + 8), 10.0f);  // the gap shortens the count, not the span
  const std::string mark = "ZUV_BINARY_DATA_2Byte_INT@";
  EXPECT_EQ(s.substr(p + 12, mark.size()), mark);
  p += 12 + mark.size();
  ASSERT_EQ(s.size(), p + 4);
  EXPECT_EQ(LE<std::int16_t>(s, p), 100);
  EXPECT_EQ(LE<std::int16_t>(s, p + 2), -100);
  const std::string one = ReadAll(Path("b_C5.bin"));
  const std::size_t m = one.find(mark);
  ASSERT_NE(m, std::string::npos);
  EXPECT_EQ(LE<float>(one, m - 4), 0.0f);  // one sample: interval unknown
  // After the mark there is just the single 2-byte value.
  EXPECT_EQ(one.size(), m + mark.size() + 2);
}

namespace {
// No raw value of its channels is a gap: the binary writers take such a
// channel's samples without a gap test, and ".bin" without their times.
class TNoGapZUV : public TTestZUV {
 public:
  // The override is the sole difference from TTestZUV, so any difference between the two outputs
  // comes from the path without the gap test.
  bool IsGAPValue(std::uint32_t, std::int16_t) override { return false; }
};
}  // namespace

// The files and reports of channels without gap values are those of the
// gap-testing path for the same samples, under a model whose gap value does
// not occur in them: regular, long and irregular steps (steps back, whole
// times), a channel of one time, with and without a time window.
TEST_F(WriterTest, BinaryFilesOfChannelsWithoutGapValuesAreThoseOfTheGapTest) {
  using TSeries = std::vector<std::pair<std::int64_t, std::int16_t>>;
  const std::int64_t t0 = 86400 * S + 3723 * S;
  auto series = [&](std::size_t n, auto step) {
    TSeries r;
    // The step is taken after i has been raised, so step(i) is the distance from sample i - 1 to
    // sample i. The first sample lies at t0 and step(0) is not used.
    std::int64_t t = t0;
    // The values run from -15000 to 14999 and so cannot reach the gap value 32752. Otherwise the
    // two models would treat the same sample differently and the comparison would be void.
    for (std::size_t i = 0; i < n; ++i, t += step(i))
      r.emplace_back(t, static_cast<std::int16_t>(static_cast<int>(i * 7919 % 30000) - 15000));
    return r;
  };
  struct Case {
    const char* name;
    TSeries ch0, ch2;
  };
  const Case cases[] = {
      {"short steps", series(10000, [](std::size_t) { return S / 64; }),
       series(3000, [](std::size_t) { return S / 16; })},
      {"second steps", series(5000, [](std::size_t) { return S; }), series(1, [](std::size_t) { return S; })},
      {"irregular steps", series(9000, [](std::size_t i) -> std::int64_t {
         // Examples: sample 1 comes 100 ticks after its predecessor, sample 7 at the same time,
         // sample 13 after 0x9000 ticks, sample 97 five ticks earlier and sample 1000 about 2097 s
         // later.
         return i % 1000 == 0 ? std::int64_t{1} << 31 : i % 97 == 0 ? -5 : i % 13 == 0 ? 0x9000 : std::int64_t(i % 7 * 100);
       }),
       series(700, [](std::size_t i) -> std::int64_t { return i % 3 == 0 ? 0 : S / 3; })},
      {"one time", series(2, [](std::size_t) { return 0; }), series(2, [](std::size_t) { return S; })},
  };
  struct TOut {
    // Contents and reports are both kept, so the two paths have to agree in their progress as well
    // as in their bytes.
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::pair<int, std::int64_t>> reports;
  };
  auto run = [&](const Case& c, bool noGap, TSaveThreadClass cls, bool window) {
    // The buffers of the run before are dropped first. Its model stays in models until the test
    // ends, so the order is safe for the references the buffers hold.
    save.ClearAll();
    read.ClearAll();
    const fs::path sub = dir / (noGap ? "nogap" : "gap");
    fs::remove_all(sub);
    fs::create_directories(sub);
    TZUV* z = noGap ? static_cast<TZUV*>(Model<TNoGapZUV>()) : Model();
    for (const auto& [t, v] : c.ch0) Add(z, 0, t, v);
    for (const auto& [t, v] : c.ch2) Add(z, 2, t, v);
    Choose((sub / "x.bin").string());
    // The window is the middle half of channel 0's span. For "second steps" it starts 1249.75 s
    // after t0, so channel 2 with its one sample at t0 has nothing in it. For "one time" the span
    // is 0 and the window is the single instant t0.
    const std::int64_t span = c.ch0.back().first - c.ch0.front().first;
    Save(cls, window ? 1 : 0, t0 + span / 4, t0 + span * 3 / 4);
    TOut out;
    for (auto& e : fs::directory_iterator(sub))
      out.files.emplace_back(e.path().filename().string(), ReadAll(e.path().string()));
    std::sort(out.files.begin(), out.files.end());
    for (const auto& r : reports) out.reports.emplace_back(r.kind, r.value);
    return out;
  };
  for (const Case& c : cases)
    for (TSaveThreadClass cls : {TSaveThreadClass::Bin, TSaveThreadClass::Bin2})
      for (bool window : {false, true}) {
        const TOut want = run(c, false, cls, window);
        const TOut got = run(c, true, cls, window);
        // Two runs that wrote nothing would agree as well, so files are required before they are
        // compared.
        ASSERT_FALSE(want.files.empty()) << c.name;
        ASSERT_EQ(got.files.size(), want.files.size()) << c.name;
        for (std::size_t i = 0; i < want.files.size(); ++i) {
          EXPECT_EQ(got.files[i].first, want.files[i].first) << c.name;
          // A plain true or false check keeps the binary contents out of the message when the
          // files differ.
          EXPECT_TRUE(got.files[i].second == want.files[i].second)
              << c.name << " " << want.files[i].first << " window " << window;
        }
        EXPECT_EQ(got.reports, want.reports) << c.name << " " << int(cls) << " window " << window;
      }
}

TEST_F(WriterTest, Binary2FilesCarryDaysAndPhysicalValues) {
  auto* z = Model();
  Add(z, 0, 0, 4);
  Add(z, 0, S, 0x7FF0);
  Add(z, 0, 2 * S, 6);
  Add(z, 0, 3 * S, 8);
  Choose(Path("t.bin2"));
  // The window from 1 to 3 s drops the sample at 0 s but includes the gap at 1 s. That gap still
  // sets the file's start time, although no record is written for it.
  Save(TSaveThreadClass::Bin2, 1, S, 3 * S);
  ASSERT_EQ(LastKind(), smkDone);
  const std::string s = ReadAll(Path("t_C0.bin2"));
  const std::string mark = "ZUV_BINARY_TIME_8Byte_Double_DATA_4Byte_Single@";
  const auto m = s.find(mark);
  ASSERT_NE(m, std::string::npos);
  EXPECT_EQ(s.substr(0, 20), "01.01.2000 00:00:01;");  // the first time in the window
  const std::size_t p = m + mark.size();
  // A record is 12 bytes, an 8-byte time and a 4-byte value, and the two samples at 2 and 3 s
  // remain.
  ASSERT_EQ(s.size(), p + 2 * 12);
  EXPECT_DOUBLE_EQ(LE<double>(s, p), 1.0 / 86400);  // days since the file's first time
  // Raw 6 gives 6 * 0.5 + 1 = 4 and raw 8 gives 5: unlike ".bin", this format stores converted
  // values, so its reader needs no gain or offset.
  EXPECT_EQ(LE<float>(s, p + 8), 4.0f);
  EXPECT_DOUBLE_EQ(LE<double>(s, p + 12), 2.0 / 86400);
  EXPECT_EQ(LE<float>(s, p + 20), 5.0f);
  EXPECT_EQ(LE<float>(s, m - 4), 1.0f);  // mean interval of 2 and 3 s
}

TEST_F(WriterTest, Binary2ValuesAreTheModelsAndTheBinLineExpressesLinearChannels) {
  // Families whose conversion is not the base line, and channels whose
  // conversion is no line at all: a ".bin2" value is the value the MAT-file
  // (as every other output) gives the same sample.
  auto* a = Model<TZUV610>();
  a->ID_CLASS = 0x6601;
  a->ID_VER = a->ID_VER_PC = 0x0402;
  a->SN = 1;
  auto* c = Model<TZUV610C>();
  c->ID_CLASS = 0x6601;
  c->ID_VER = c->ID_VER_PC = 0x0603;
  c->SN = 2;
  auto* info = &c->Channels.Add(std::make_unique<TZuvChannel>())->Info;
  info->sName = "T";
  // With this gain and offset raw 6500 lies at 6500 * 0.01 - 40 = 25 and raw -100 at -41.
  info->dGain = 0.01f;
  info->dOfs = -40.0f;
  auto* g = Model<TZUV64>();
  g->ID_CLASS = 0x661D;
  g->ID_VER = g->ID_VER_PC = 0x0105;
  g->SN = 3;
  const struct Case {
    TZUV* z;
    // The channel numbers must differ across all cases, even between models: the file names carry
    // the channel but not the serial number, and a repeated number would make two cases share one
    // name.
    std::uint32_t ch;
    std::vector<std::int16_t> raw;
    // Set where the gain and offset of the ".bin" header reproduce the value. For the other cases
    // only the ".bin2" and MAT values are compared.
    bool linear;
  } cases[] = {
      // In save order (serial number, then channel).
      {a, 5, {5000, 10430}, false},                    // humidity held at 100
      {a, 7, {0x4000 | 400, 0x4000 | 0x1FF0, 1000}, false},  // 1/16 degree words beside the 70/2047 scale
      {c, 0, {6500, -100}, true},
      {g, 4, {2345, -17}, true},
      {g, 14, {2048}, true},
  };
  // Sample i of every channel lies at i seconds, so the channels share the columns of the MAT-file
  // and a shorter channel just leaves the later ones empty.
  for (const auto& k : cases)
    for (std::size_t i = 0; i < k.raw.size(); ++i) Add(k.z, k.ch, static_cast<std::int64_t>(i) * S, k.raw[i]);
  Choose(Path("v.bin2"));
  Save(TSaveThreadClass::Bin2);
  ASSERT_EQ(LastKind(), smkDone);
  for (const auto& [cls, name] : {std::pair{TSaveThreadClass::Matlab, "v.mat"}, {TSaveThreadClass::Bin, "v.bin"}}) {
    // The save before has emptied the save list, but the buffers are still in the read list. They
    // are added directly because Choose would end the read a second time.
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));  // read once, saved again
    SplitFileName(save.FileNameEx, Path(name));
    Save(cls);
    ASSERT_EQ(LastKind(), smkDone) << name;
  }

  std::ofstream(Path("r.py")) << kMatReader;
  const std::string out = RunCmd("/usr/bin/python3 " + Path("r.py") + " " + Path("v.mat") + " 2>&1");
  const auto mat = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(mat.is_discarded()) << out;
  const std::string mark2 = "ZUV_BINARY_TIME_8Byte_Double_DATA_4Byte_Single@", mark = "ZUV_BINARY_DATA_2Byte_INT@";
  // Matrix row 0 is the time, so case number row belongs to matrix row row + 1. This holds only
  // while the cases are listed in the order in which the channels are saved.
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& k = cases[row];
    const std::string what = k.z->GetName() + " channel " + std::to_string(k.ch);
    const std::string b2 = ReadAll(Path("v_C" + std::to_string(k.ch) + ".bin2"));
    const std::size_t p = b2.find(mark2) + mark2.size();
    ASSERT_EQ(b2.size(), p + 12 * k.raw.size()) << what;
    std::vector<double> fromMat;  // the channel's row, one column per time
    // The matrix has three columns because one channel has three samples. A channel with two has a
    // null in the last column, which is skipped.
    for (const auto& v : mat["z"][row + 1])
      if (!v.is_null()) fromMat.push_back(v.get<double>());
    ASSERT_EQ(fromMat.size(), k.raw.size()) << what;
    const std::string b = ReadAll(Path("v_C" + std::to_string(k.ch) + ".bin"));
    // The header's three floats sit directly before the mark, so gain starts 12 bytes ahead of it
    // and offset 8.
    const std::size_t h = b.find(mark) - 12;
    const float gain = LE<float>(b, h), offset = LE<float>(b, h + 4);
    for (std::size_t i = 0; i < k.raw.size(); ++i) {
      const float v = LE<float>(b2, p + 12 * i + 8);
      // Exact bits are required, so the writer has to use the model's own conversion; a line that
      // merely comes close would fail.
      EXPECT_EQ(Bits(v), Bits(k.z->CalcChValue(k.ch, k.raw[i]))) << what << " sample " << i;
      // Widening a float to double loses nothing, which allows the MAT value to be compared
      // without a tolerance.
      EXPECT_EQ(static_cast<double>(v), fromMat[i]) << what << " sample " << i;
      if (k.linear) {
        // Gain and offset are stored as floats and carry rounding errors, so the allowed error
        // grows with the value: at 25 it is 1e-5 * 26 = 0.00026.
        EXPECT_NEAR(k.raw[i] * static_cast<double>(gain) + offset, v, 1e-5 * (1 + std::fabs(v))) << what;
      }
    }
  }
  const std::string t = ReadAll(Path("v_C7.bin2"));
  EXPECT_EQ(LE<float>(t, t.find(mark2) + mark2.size() + 8), 25.0f);  // 400 / 16
}

TEST_F(WriterTest, RecordFileCheckedByUnzipAndReadByTheCore) {
  auto* a = Model<TZUV610>();
  a->ID_CLASS = 0x6601;
  a->SN = 610;
  a->NAME = "Hall";
  auto* c = Model<TZUV610C>();
  c->ID_CLASS = 0x6601;
  c->ID_VER_PC = 0x0600;
  c->SN = 611;
  c->ZUVNAME = "not written";
  // The ZUV610 clock runs in the PC's local time, here UTC+1 in winter.
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // A whole number of days keeps the samples in January, where Berlin is one hour ahead of UTC.
  const std::int64_t B = 10 * 86400;  // seconds; 2000-01-11
  // First buffer: nothing in the window; second: values and a gap; third:
  // only a gap (a description but no container channel).
  auto* g = Model();  // its raw 0x7FF0 is a gap
  // Channel 0 of the first model lies ten days before the window and must not become a channel of
  // the container.
  Add(a, 0, 0, 1);
  Add(a, 1, (B + 5) * S, 10);
  Add(a, 1, (B + 7) * S, 12);
  Add(c, 0, (B + 6) * S, 3);
  Add(g, 2, (B + 8) * S, 0x7FF0);
  Choose(Path("r.zuvrec"));
  // Of the five samples, the two of channel 1, the one of the second model and the gap fall into
  // the window.
  Save(TSaveThreadClass::ZuvRec, 1, (B + 5) * S, (B + 10) * S);
  ::unsetenv("TZ");
  ::tzset();
  // The time zone has been put back before this check, so a failed save cannot leave it changed
  // for the tests that follow.
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), std::vector<std::string>{"r.zuvrec"});
  int rc = 0;
  const std::string out = RunCmd("unzip -t '" + Path("r.zuvrec") + "' 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
  zuv::TZuvZipReadFile f;
  ASSERT_TRUE(f.OpenFile(Path("r.zuvrec")));
  f.ReadChannels();
  // Two channels are left: channel 1 of the first model and channel 0 of the second. Their
  // container indexes follow the saved channels, not the channel numbers of the models.
  ASSERT_EQ(f.ChannelCount(), 2u);
  zuv::TZuvZipChannel* c0 = f.Channel(0);
  EXPECT_EQ(c0->GetName(), a->GetChName(1));
  EXPECT_EQ(c0->GetZuvSN(), "610");
  EXPECT_EQ(c0->GetZuvName(), "Hall");
  EXPECT_EQ(c0->GetZuvModel(), a->GetName());
  zuv::TZuvZipChannel* c1 = f.Channel(1);
  EXPECT_EQ(c1->GetZuvName(), "-");  // the container keeps no empty values
  EXPECT_EQ(c1->GetZuvSN(), "611");
  ASSERT_TRUE(f.BeginReadout());
  std::int64_t t;
  float v;
  bool nb;
  // The container counts time in nanoseconds, the recording in ticks; G is one second in the
  // container's unit.
  constexpr std::int64_t G = 1'000'000'000;
  ASSERT_TRUE(c0->GetNextValue(t, v, nb));
  // The local time of B + 5 s becomes UTC by taking off one hour, 3600 s. Both samples of this
  // channel move by the same amount.
  EXPECT_EQ(t, (B + 5 - 3600) * G);
  EXPECT_EQ(v, a->CalcChValue(1, 10));
  ASSERT_TRUE(c0->GetNextValue(t, v, nb));
  EXPECT_EQ(t, (B + 7 - 3600) * G);
  // The third read finds no more values, so the sample outside the window was not added to another
  // channel.
  EXPECT_FALSE(c0->GetNextValue(t, v, nb));
  // The ZUV610C clock runs in UTC.
  ASSERT_TRUE(c1->GetNextValue(t, v, nb));
  EXPECT_EQ(t, (B + 6) * G);
}

TEST(CardTimeToUtc, TicksBecomeNanosecondsOfUtc) {
  TCardTimeToUtc c;
  EXPECT_EQ(c.Nanoseconds(kTicksPerSecond, {}, true), 1'000'000'000);
  EXPECT_EQ(c.Nanoseconds(1, {}, true), 977);  // 976.5625 ns, rounded
  // Rounding goes to the nearest nanosecond on both sides of zero; cutting the fraction off would
  // give -976.
  EXPECT_EQ(c.Nanoseconds(-1, {}, true), -977);
  // A known offset from UTC is subtracted: 10 s of card time with an offset of 2 s is 8 s UTC.
  EXPECT_EQ(c.Nanoseconds(10 * kTicksPerSecond, {true, 2 * kTicksPerSecond}, false), 8'000'000'000);
}

TEST(Ansi, Utf8ToCodePage1252) {
  EXPECT_EQ(ToAnsi("\xC2\xB0" "C"), "\xB0" "C");
  EXPECT_EQ(ToAnsi("\xE2\x82\xAC"), "\x80");
  // A well-formed character without a place in the code page becomes a single question mark,
  // however many UTF-8 bytes it had.
  EXPECT_EQ(ToAnsi("\xE4\xB8\xAD"), "?");
  // A byte that cannot be UTF-8 is copied unchanged, so text that is already in the code page
  // survives.
  EXPECT_EQ(ToAnsi("a\xFF" "b"), "a\xFF" "b");
  // A lead byte at the end of the text has no second byte to join; it is kept, and nothing beyond
  // the end is read.
  EXPECT_EQ(ToAnsi("\xC3"), "\xC3");
}
