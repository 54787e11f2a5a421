#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV.h"
#include "tests/sillek/common/FileSizeLimit.h"

using namespace sillek;
namespace fs = std::filesystem;

namespace {

std::size_t FilesIn(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".zuvt" && e.path().filename() != "F0.zuvt";
  return n;
}

TEST(SampleBuffers, TimeFormsAndReadBack) {
  for (bool file : {false, true}) {
    TZUV z;
    TBufferDataList l;
    l.SetUseFileStream(file);
    l.SetActiveZUV(&z);
    // 1,024,000 is far from 0: long form; +500: short form; 0x7FFF short;
    // 0x8000 long; a step back long.
    const std::int64_t times[] = {1'024'000, 1'024'500, 1'024'500 + 0x7FFF, 1'024'500 + 0x7FFF + 0x8000, 5, 5};
    for (int i = 0; i < 6; ++i) l.AddIntData(3, times[i], static_cast<std::int16_t>(-100 + i));
    ASSERT_EQ(l.Count(), 1);
    auto* b = l.GetItem(0);
    EXPECT_EQ(b->Cnt(), 6);
    EXPECT_EQ(b->TMin(), 1'024'000);
    EXPECT_EQ(b->TMax(), 5);
    l.EndRead();
    l.BeginSave();
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(b->GetSaveTime(), times[i]) << file << " " << i;
      std::int16_t v = 0;
      EXPECT_FALSE(b->GetSaveIntValue(times[i] + 1, v));  // another time: no advance
      ASSERT_TRUE(b->GetSaveIntValue(times[i], v));
      EXPECT_EQ(v, -100 + i);
    }
    EXPECT_EQ(b->GetSaveTime(), -1);
    l.EndSave();
    // A second pass reads the same again.
    l.BeginSave();
    EXPECT_EQ(b->GetSaveTime(), times[0]);
  }
}

// The block read gives exactly the samples of the one-at-a-time read:
// both time forms, steps back, long runs of one step, many blocks, memory
// and file streams, blocks of one sample and blocks larger than a stored
// block.
TEST(SampleBuffers, BlockReadGivesTheSamplesOfTheSingleRead) {
  std::vector<std::int64_t> times;
  std::int64_t t = 1'024'000;
  for (int i = 0; i < 20'000; ++i) {
    t += i % 997 == 0 ? 0x8000 + i : (i % 1999 == 0 ? -3 : i >= 6000 && i < 14000 ? 3 : i % 5);
    times.push_back(t);
  }
  for (bool file : {false, true}) {
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{5000}, std::size_t{30'000}}) {
      for (bool alone : {false, true}) {  // also the values alone, with the last time
        TZUV z;
        TBufferDataList l;
        l.SetUseFileStream(file);
        l.SetActiveZUV(&z);
        for (std::size_t i = 0; i < times.size(); ++i) l.AddIntData(1, times[i], static_cast<std::int16_t>(i * 37));
        l.EndRead();
        l.BeginSave();
        auto* b = static_cast<TBufferIntData*>(l.GetItem(0));
        ASSERT_TRUE(b->TakesIntRecords());
        std::vector<std::int64_t> gotT(block);
        std::vector<std::int16_t> gotV(block);
        std::size_t k = 0;
        std::int64_t last = -1;
        auto take = [&] {
          return alone ? b->TakeIntValues(gotV.data(), block, last) : b->TakeIntBlock(gotT.data(), gotV.data(), block);
        };
        for (std::size_t n; (n = take()) > 0;) {
          ASSERT_LE(n, block);
          for (std::size_t i = 0; i < n; ++i, ++k) {
            ASSERT_LT(k, times.size());
            if (!alone) {
              ASSERT_EQ(gotT[i], times[k]) << file << " " << block << " " << k;
            }
            ASSERT_EQ(gotV[i], static_cast<std::int16_t>(k * 37));
          }
          if (alone) {
            ASSERT_EQ(last, times[k - 1]) << file << " " << block << " " << k;
          }
          if (k < times.size()) {
            EXPECT_EQ(b->GetSaveTime(), times[k]);  // the next sample stays current
          }
        }
        EXPECT_EQ(k, times.size()) << file << " " << block;
        EXPECT_EQ(b->GetSaveTime(), -1);
        EXPECT_EQ(take(), 0u);
      }
    }
  }
}

TEST(SampleBuffers, RecordCodingInTheSpillStream) {
  TZUV z;
  TBufferDataList l;
  l.SetUseFileStream(true);
  l.SetActiveZUV(&z);
  l.AddIntData(0, 1'024'000, 7);
  l.AddIntData(0, 1'025'000, -2);
  l.EndRead();
  std::FILE* f = std::fopen(l.GetItem(0)->ExtFileName().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> b(64);
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  // One block: length 14, then 8-byte time*2+1, value, 2-byte d*2, value.
  const std::uint64_t longTime = 1'024'000 * 2 + 1;
  std::vector<std::uint8_t> want = {14, 0};
  for (int i = 0; i < 8; ++i) want.push_back(static_cast<std::uint8_t>(longTime >> (8 * i)));
  want.insert(want.end(), {7, 0, 0xD0, 0x07, 0xFE, 0xFF});
  EXPECT_EQ(b, want);
}

TEST(SampleBuffers, SinglesAcrossManyBlocksAndChannels) {
  TZUV a, c;
  a.SN = 300;
  c.SN = 7;
  TBufferDataList l;
  l.SetUseFileStream(true);
  // More than 256 channels: each has a file of its own.
  const int channels = 300, samples = 5000;
  for (TZUV* z : {&a, &c}) {
    l.SetActiveZUV(z);
    for (int s = 0; s < samples / 100; ++s)
      for (int ch = 0; ch < channels; ++ch) l.addSingleData(static_cast<std::uint32_t>(ch), s * 2000, ch + s * 0.5f);
  }
  for (int s = samples / 100; s < samples; ++s) l.addSingleData(5, s * 2000, 5 + s * 0.5f);
  EXPECT_EQ(l.Count(), 2 * channels);
  EXPECT_EQ(l.IndexOfChannel(&a, 299), 299);
  EXPECT_EQ(l.IndexOfChannel(&c, 0), channels);
  EXPECT_EQ(FilesIn(TempBufferFolder()), static_cast<std::size_t>(2 * channels));
  l.EndRead();
  l.BeginSave();  // sorts by serial number, then channel
  EXPECT_EQ(l.GetItem(0)->LinkZUV(), &c);
  EXPECT_EQ(l.GetItem(channels)->LinkZUV(), &a);
  EXPECT_EQ(l.IndexOfChannel(&c, 5), 5);
  auto* b = l.GetItem(5);
  int n = 0;
  for (float v; b->GetSaveTime() >= 0; ++n) {
    const std::int64_t t = b->GetSaveTime();
    ASSERT_EQ(t, n * 2000);
    ASSERT_TRUE(b->GetSaveSingleValue(t, v));
    ASSERT_EQ(v, 5 + n * 0.5f);
  }
  EXPECT_EQ(n, samples);
  EXPECT_LE(b->BlockRoom(), 16384u);
  std::int64_t lo = -1, hi = -1;
  ASSERT_TRUE(l.GetTMinTMax(lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, (samples - 1) * 2000);
  l.EndSave();
  l.ClearAll();
  EXPECT_EQ(FilesIn(TempBufferFolder()), 0u);
}

TEST(SampleBuffers, LargeWritesAcrossRecordingsReadBackWhole) {
  // Two recordings taking turns, each round more than the gathering holds:
  // all blocks reach the files whole and in order. The steps take turns
  // between two lengths, so no record is a repeated step and every sample
  // costs 4 bytes.
  const auto at = [](int n) { return std::int64_t{n} * 1000 + (n & 1); };
  TZUV a, c;
  a.SN = 1;
  c.SN = 2;
  TBufferDataList l;
  l.SetUseFileStream(true);
  const int rounds = 3, perRound = 40000;
  for (int r = 0; r < rounds; ++r)
    for (TZUV* z : {&a, &c}) {
      l.SetActiveZUV(z);
      for (int i = 0; i < perRound; ++i) {
        const int n = r * perRound + i;
        l.AddIntData(1, at(n), static_cast<std::int16_t>(n + (z == &c ? 7 : 0)));
      }
      if (r == 0 && z == &c) {
        // The first recording's blocks are on disk once the second is active.
        auto* first = l.GetItem(0);
        EXPECT_GT(fs::file_size(first->ExtFileName()), static_cast<std::uintmax_t>(perRound * 4 - 8192));
      }
    }
  l.EndRead();
  l.BeginSave();
  for (int k = 0; k < 2; ++k) {
    auto* b = l.GetItem(k);
    int n = 0;
    for (std::int16_t v; b->GetSaveTime() >= 0; ++n) {
      ASSERT_EQ(b->GetSaveTime(), at(n)) << k;
      ASSERT_TRUE(b->GetSaveIntValue(at(n), v));
      ASSERT_EQ(v, static_cast<std::int16_t>(n + 7 * k)) << k << " " << n;
    }
    EXPECT_EQ(n, rounds * perRound);
  }
  l.EndSave();
}

TEST(SampleBuffers, FailedBackgroundWriteComesBackToTheDecoder) {
  // The files may grow to 256 KiB only: the writer thread's writes beyond
  // fail, and the decoder hears of it at a later hand-over or at the end of
  // the read, with the file's name; nothing reports success.
  const testfs::TFileSizeLimit cap(256 * 1024);
  ASSERT_TRUE(cap.Ok());
  for (const int samples : {100'000, 2'000'000}) {
    TZUV z;
    TBufferDataList l;
    l.SetUseFileStream(true);
    l.SetActiveZUV(&z);
    std::string error;
    int err = 0;
    try {
      for (int i = 0; i < samples; ++i) l.AddIntData(2, i * 7 + (i & 3), static_cast<std::int16_t>(i));
      l.EndRead();
    } catch (const std::system_error& e) {
      error = e.what();
      err = e.code().value();
    }
    ASSERT_EQ(l.Count(), 1);
    EXPECT_NE(error.find("cannot write " + l.GetItem(0)->ExtFileName()), std::string::npos) << samples << ": " << error;
    EXPECT_EQ(err, EFBIG) << samples;
  }
}

TEST(SampleBuffers, AppendedBuffersReadBackAsOneSeries) {
  // Two recordings of one channel, the second just after the first, both
  // so close to the epoch that a time relative to 0 would be short.
  for (bool file : {false, true}) {
    TZUV a, b;
    TBufferDataList l;
    l.SetUseFileStream(file);
    std::vector<std::int64_t> times;
    for (TZUV* z : {&a, &b}) {
      l.SetActiveZUV(z);
      for (int i = 0; i < 1500; ++i) {  // more than one block each
        times.push_back(static_cast<std::int64_t>(times.size()) * 10 + 3);
        l.AddIntData(4, times.back(), static_cast<std::int16_t>(times.size()));
      }
    }
    l.EndRead();
    ASSERT_EQ(l.Count(), 2);
    const std::string later = l.GetItem(1)->ExtFileName();
    l.GetItem(0)->Append(*l.GetItem(1));
    l.RemoveEmpty();
    ASSERT_EQ(l.Count(), 1);
    auto* s = l.GetItem(0);
    EXPECT_EQ(s->Cnt(), 3000);
    EXPECT_EQ(s->TMin(), 3);
    EXPECT_EQ(s->TMax(), times.back());
    for (int pass = 0; pass < 2; ++pass) {
      l.BeginSave();
      std::size_t n = 0;
      for (std::int16_t v; s->GetSaveTime() >= 0; ++n) {
        ASSERT_LT(n, times.size());
        ASSERT_EQ(s->GetSaveTime(), times[n]) << file << " " << n;
        ASSERT_TRUE(s->GetSaveIntValue(times[n], v));
        ASSERT_EQ(v, static_cast<std::int16_t>(n + 1));
      }
      EXPECT_EQ(n, times.size()) << file << " pass " << pass;
      l.EndSave();
    }
    const std::string own = s->ExtFileName();
    l.ClearAll();
    if (file) {
      EXPECT_FALSE(fs::exists(own));
      EXPECT_FALSE(fs::exists(later));  // the taken file goes with its new owner
    }
  }
}

TEST(SampleBuffers, EmptyBuffersAndLists) {
  TBufferDataList l;
  EXPECT_EQ(l.GetAllCnts(), 1);
  std::int64_t lo = 11, hi = 12;
  EXPECT_FALSE(l.GetTMinTMax(lo, hi));
  EXPECT_EQ(lo, 11);
  TZUV z;
  TBufferIntData empty(&z, 1, {});
  empty.AttachMemoryStream();
  empty.EndRead();
  empty.BeginSave();
  EXPECT_EQ(empty.GetSaveTime(), -1);
  std::int16_t v;
  EXPECT_FALSE(empty.GetSaveIntValue(0, v));
}

TEST(SampleBuffers, DamagedSpillFileEndsReadingBack) {
  TZUV z;
  TBufferDataList l;
  l.SetUseFileStream(true);
  l.SetActiveZUV(&z);
  for (int i = 0; i < 3000; ++i) l.AddIntData(1, i * 1000, static_cast<std::int16_t>(i));
  l.EndRead();
  auto* b = l.GetItem(0);
  // Cut the file inside its second block.
  const auto size = fs::file_size(b->ExtFileName());
  fs::resize_file(b->ExtFileName(), size - 5);
  l.BeginSave();
  int n = 0;
  std::int16_t v;
  while (b->GetSaveTime() >= 0 && b->GetSaveIntValue(b->GetSaveTime(), v)) ++n;
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 3000);
  // A block length word of 0 ends it as well.
  l.EndSave();
  std::FILE* f = std::fopen(b->ExtFileName().c_str(), "r+b");
  const std::uint8_t zero[2] = {0, 0};
  std::fwrite(zero, 1, 2, f);
  std::fclose(f);
  l.BeginSave();
  EXPECT_EQ(b->GetSaveTime(), -1);
}

TEST(SampleBuffers, SaveListRefersWithoutOwning) {
  TZUV z;
  TBufferDataList read;
  read.SetActiveZUV(&z);
  read.AddIntData(2, 10, 1);
  read.Utc = {true, 5};
  {
    TBufferDataList save(false);
    save.CopyFrom(read);
    EXPECT_EQ(save.Utc, (TZuvUtc{true, 5}));
    EXPECT_EQ(save.ActiveZUV(), &z);
    save.Add(read.GetItem(0));
    save.ClearAll();
  }
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.GetItem(0)->Cnt(), 1);
  // A new buffer copies the list's UTC correction.
  read.AddIntData(3, 10, 1);
  EXPECT_EQ(read.GetItem(1)->Utc, (TZuvUtc{true, 5}));
  EXPECT_EQ(read.AddIntData(3, 11, 1), -1);
  EXPECT_EQ(read.AddIntData(4, 11, 1), 2);
}

TEST(SampleBuffers, PrivateFolder) {
  const std::string dir = TempBufferFolder();
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(InitTempFolder());
  EXPECT_TRUE(fs::exists(TempBufferFileName(0)));
  RemoveTempFolder();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_NE(TempBufferFolder(), dir);  // a new one on the next use
}

}  // namespace

namespace {

// Reads a buffer's spill file whole.
std::vector<std::uint8_t> SpillBytes(const TBufferBaseData& b) {
  std::FILE* f = std::fopen(b.ExtFileName().c_str(), "rb");
  std::vector<std::uint8_t> bytes(1 << 16);
  bytes.resize(f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
  if (f) std::fclose(f);
  return bytes;
}

void PutLE(std::vector<std::uint8_t>& to, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// The first buffer of the list reads back the values 1, 2, 3, ... at the
// given times, and nothing after them.
template <std::size_t N>
void ExpectCountingValuesAt(TBufferDataList& l, const std::int64_t (&times)[N]) {
  l.BeginSave();
  auto* b = l.GetItem(0);
  for (std::size_t i = 0; i < N; ++i) {
    ASSERT_EQ(b->GetSaveTime(), times[i]) << i;
    std::int16_t v = 0;
    ASSERT_TRUE(b->GetSaveIntValue(times[i], v));
    EXPECT_EQ(v, static_cast<std::int16_t>(i + 1));
  }
  EXPECT_EQ(b->GetSaveTime(), -1);
}

TEST(SampleBuffers, CompactCodingOfLongSteps) {
  TZUV z;
  TBufferDataList l;
  l.SetUseFileStream(true);
  l.SetActiveZUV(&z);
  const std::int64_t t0 = 1'024'000;
  // A long step, the same again, a short one, a step back, a step too long
  // for the 4-byte form.
  const std::int64_t times[] = {t0, t0 + 128'000, t0 + 256'000, t0 + 256'010, 77, 77 + (std::int64_t{1} << 30)};
  for (int i = 0; i < 6; ++i) l.AddIntData(0, times[i], static_cast<std::int16_t>(i + 1));
  l.EndRead();
  // The plain block ends before the first long step; the rest is one block
  // of the compact coding (length word with its top bit set).
  std::vector<std::uint8_t> want = {10, 0};
  PutLE(want, t0 * 2 + 1, 8);
  PutLE(want, 1, 2);
  PutLE(want, 0x8000 | 35, 2);
  PutLE(want, 128'000 * 4 + 3, 4);
  PutLE(want, 2, 2);
  want.insert(want.end(), {0x01, 3, 0});
  PutLE(want, 10 * 2, 2);
  PutLE(want, 4, 2);
  want.push_back(0x05);
  PutLE(want, 77, 8);
  PutLE(want, 5, 2);
  want.push_back(0x05);
  PutLE(want, 77 + (std::uint64_t{1} << 30), 8);
  PutLE(want, 6, 2);
  EXPECT_EQ(SpillBytes(*l.GetItem(0)), want);
  ExpectCountingValuesAt(l, times);
}

TEST(SampleBuffers, RepeatedShortStepsTakeOneByte) {
  TZUV z;
  TBufferDataList l;
  l.SetUseFileStream(true);
  l.SetActiveZUV(&z);
  const std::int64_t t0 = 1'024'000;
  // A short step, the same again twice, another short one, the same again.
  const std::int64_t times[] = {t0, t0 + 320, t0 + 640, t0 + 960, t0 + 1000, t0 + 1040};
  for (int i = 0; i < 6; ++i) l.AddIntData(0, times[i], static_cast<std::int16_t>(i + 1));
  l.EndRead();
  // The plain block ends before the first repeated step; the compact block
  // starts with the step itself.
  std::vector<std::uint8_t> want = {14, 0};
  PutLE(want, t0 * 2 + 1, 8);
  PutLE(want, 1, 2);
  PutLE(want, 320 * 2, 2);
  PutLE(want, 2, 2);
  PutLE(want, 0x8000 | 14, 2);
  PutLE(want, 320 * 2, 2);
  PutLE(want, 3, 2);
  want.insert(want.end(), {0x01, 4, 0});
  PutLE(want, 40 * 2, 2);
  PutLE(want, 5, 2);
  want.insert(want.end(), {0x01, 6, 0});
  EXPECT_EQ(SpillBytes(*l.GetItem(0)), want);
  ExpectCountingValuesAt(l, times);
}

// Step mixes of the time coding: regular, bursty, irregular and every
// record form at random.
struct TStepMix {
  const char* name;
  std::int64_t (*step)(std::uint32_t i, std::uint32_t r);
  double maxBytesPerIntSample;  // 0: not checked
};
const TStepMix kStepMixes[] = {
    {"every 1/8 s", [](std::uint32_t, std::uint32_t) -> std::int64_t { return 128'000; }, 3.01},
    {"bursts every 320 ticks", [](std::uint32_t, std::uint32_t) -> std::int64_t { return 320; }, 3.01},
    {"bursts of 64 every 320 ticks, 1 s apart",
     [](std::uint32_t i, std::uint32_t) -> std::int64_t { return i % 64 ? 320 : 1'024'000; }, 3.1},
    {"short steps repeated now and then",
     [](std::uint32_t i, std::uint32_t r) -> std::int64_t { return i % 3 ? r % 0x8000 : 555; }, 0},
    {"two long steps taking turns",
     [](std::uint32_t i, std::uint32_t) -> std::int64_t { return i % 2 ? 1'024'000 : 40'000; }, 0},
    {"mostly regular, some short, a few back",
     [](std::uint32_t i, std::uint32_t r) -> std::int64_t {
       if (r % 41 == 0) return -static_cast<std::int64_t>(r % 5000);
       if (r % 7 == 0) return r % 0x8000;
       return i % 500 < 400 ? 2'048'000 : 0x8000;
     },
     0},
    {"every form at random",
     [](std::uint32_t, std::uint32_t r) -> std::int64_t {
       switch (r % 9) {
         case 0: return 0;
         case 1: return 0x7FFF;
         case 2: return 0x8000;
         case 3: return (std::int64_t{1} << 30) - 1;
         case 4: return std::int64_t{1} << 30;
         case 5: return -1;
         case 6: return std::int64_t{1} << 40;
         default: return 333'333;
       }
     },
     0},
};

// The times of a step mix, from 5 s on.
std::vector<std::int64_t> MixTimes(const TStepMix& c, std::uint32_t count) {
  std::vector<std::int64_t> times;
  std::uint32_t r = 12345;
  std::int64_t t = 5'000'000;
  for (std::uint32_t i = 0; i < count; ++i) {
    r = r * 1103515245u + 12345u;
    t += c.step(i, r >> 8);
    times.push_back(t);
  }
  return times;
}

// Every mix of steps reads back as written, one sample at a time and in
// blocks, for int and single values, in memory and in files, also when two
// buffers are joined; a regularly sampled slow channel costs one byte of
// time per sample.
TEST(SampleBuffers, EveryStepMixReadsBack) {
  for (const TStepMix& c : kStepMixes) {
    const std::vector<std::int64_t> times = MixTimes(c, 30'000);
    const std::size_t half = times.size() / 2;
    for (bool file : {false, true}) {
      for (bool joined : {false, true}) {
        TZUV za, zb;
        TBufferDataList l;
        l.SetUseFileStream(file);
        for (std::size_t i = 0; i < times.size(); ++i) {
          l.SetActiveZUV(joined && i >= half ? &zb : &za);
          l.AddIntData(1, times[i], static_cast<std::int16_t>(i * 7));
          l.addSingleData(2, times[i], static_cast<float>(i) * 0.25f);
        }
        l.EndRead();
        if (joined) {
          ASSERT_EQ(l.Count(), 4);
          l.GetItem(0)->Append(*l.GetItem(2));
          l.GetItem(1)->Append(*l.GetItem(3));
          l.RemoveEmpty();
        }
        ASSERT_EQ(l.Count(), 2);
        auto* ints = static_cast<TBufferIntData*>(l.GetItem(0));
        auto* singles = l.GetItem(1);
        ASSERT_TRUE(ints->TakesIntRecords());
        if (file && !joined && c.maxBytesPerIntSample > 0) {
          EXPECT_LE(static_cast<double>(fs::file_size(ints->ExtFileName())),
                    c.maxBytesPerIntSample * static_cast<double>(times.size()) + 64)
              << c.name;
        }
        l.BeginSave();
        std::size_t k = 0;
        for (float v; !singles->SaveComplete() && k < times.size(); ++k) {
          ASSERT_EQ(singles->GetSaveTime(), times[k]) << c.name << " " << file << joined << " single " << k;
          ASSERT_TRUE(singles->GetSaveSingleValue(times[k], v));
          ASSERT_EQ(v, static_cast<float>(k) * 0.25f);
        }
        EXPECT_EQ(k, times.size()) << c.name;
        EXPECT_EQ(singles->GetSaveTime(), -1);
        std::vector<std::int64_t> gotT(777);
        std::vector<std::int16_t> gotV(777);
        k = 0;
        for (std::size_t n; (n = ints->TakeIntBlock(gotT.data(), gotV.data(), gotT.size())) > 0;)
          for (std::size_t i = 0; i < n; ++i, ++k) {
            ASSERT_LT(k, times.size());
            ASSERT_EQ(gotT[i], times[k]) << c.name << " " << file << joined << " int " << k;
            ASSERT_EQ(gotV[i], static_cast<std::int16_t>(k * 7));
          }
        EXPECT_EQ(k, times.size()) << c.name;
        l.EndSave();
      }
    }
  }
}

namespace {

std::vector<std::uint8_t> WholeFile(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

// Samples handed over in runs give the spill files of the same samples
// added one at a time, for every step mix, runs of every length from 1 on
// and both value kinds; a run of regular steps gives those of its times.
TEST(SampleBuffers, RunsWriteTheBytesOfSingleRecords) {
  for (const TStepMix& c : kStepMixes) {
    const std::vector<std::int64_t> times = MixTimes(c, 20'000);
    std::vector<std::int16_t> ints(times.size());
    std::vector<float> singles(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      ints[i] = static_cast<std::int16_t>(i * 7 - 9000);
      singles[i] = static_cast<float>(i) * 0.25f;
    }
    TZUV z;
    TBufferDataList one, runs;
    for (TBufferDataList* l : {&one, &runs}) {
      l->SetUseFileStream(true);
      l->SetActiveZUV(&z);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
      one.AddIntData(1, times[i], ints[i]);
      one.addSingleData(2, times[i], singles[i]);
    }
    // The first sample makes the buffers; then runs of 1, 2, 3, ... up
    // to 700 and again.
    runs.AddIntData(1, times[0], ints[0]);
    runs.addSingleData(2, times[0], singles[0]);
    TBufferIntData* ib = runs.IntBufferOf(1);
    TBufferSingleData* sb = runs.SingleBufferOf(2);
    ASSERT_TRUE(ib && sb);
    for (std::size_t i = 1, len = 1; i < times.size(); i += len, len = len % 700 + 1) {
      const std::size_t n = std::min(len, times.size() - i);
      ib->AddIntRun(times.data() + i, ints.data() + i, n);
      sb->AddSingleRun(times.data() + i, singles.data() + i, n);
    }
    one.EndRead();
    runs.EndRead();
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(runs.GetItem(k)->Cnt(), one.GetItem(k)->Cnt()) << c.name;
      EXPECT_EQ(runs.GetItem(k)->TMax(), one.GetItem(k)->TMax()) << c.name;
      EXPECT_TRUE(WholeFile(runs.GetItem(k)->ExtFileName()) == WholeFile(one.GetItem(k)->ExtFileName()))
          << c.name << " buffer " << k;
    }
  }
  // Regular runs with a stride: the values of one slot of interleaved lines.
  for (std::int64_t step : {std::int64_t{320}, std::int64_t{128'000}, std::int64_t{0}, std::int64_t{1} << 31}) {
    TZUV z;
    TBufferDataList one, runs;
    for (TBufferDataList* l : {&one, &runs}) {
      l->SetUseFileStream(true);
      l->SetActiveZUV(&z);
    }
    constexpr std::size_t kLines = 60'000;  // a few dozen blocks
    std::vector<std::int16_t> lines(3 * kLines);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<std::int16_t>(i * 13);
    std::int64_t t = 1'000'000;
    runs.AddIntData(4, t, lines[1]);
    one.AddIntData(4, t, lines[1]);
    TBufferIntData* ib = runs.IntBufferOf(4);
    ASSERT_TRUE(ib);
    // Every seventh run a step longer by one, so the blocks' records fall
    // at every offset.
    for (std::size_t i = 1, len = 1, run = 0; i < kLines; i += len, len = len % 2000 + 1, ++run) {
      const std::size_t n = std::min<std::size_t>(len, kLines - i);
      const std::int64_t dt = run % 7 == 3 ? step + 1 : step;
      ib->AddIntRun(t + dt, dt, lines.data() + 3 * i + 1, 3, n);
      for (std::size_t k = 0; k < n; ++k) one.AddIntData(4, t += dt, lines[3 * (i + k) + 1]);
    }
    one.EndRead();
    runs.EndRead();
    ASSERT_EQ(runs.GetItem(0)->Cnt(), kLines);
    EXPECT_TRUE(WholeFile(runs.GetItem(0)->ExtFileName()) == WholeFile(one.GetItem(0)->ExtFileName())) << step;
  }
}

// Regular runs of values read where they lie (two little-endian bytes in
// every 4-byte record of interleaved rounds) and of int values with a
// stride give the spill files of the same samples added one at a time:
// runs of every length, a run after a missing sample (a step twice as
// long, then back), after a step back, with a step longer by one, after
// the step of the run before and then its own, over
// many blocks, for short, medium, zero and whole-time steps.
TEST(SampleBuffers, RegularRunsOfValueBytesWriteTheBytesOfSingleRecords) {
  for (std::int64_t step : {std::int64_t{320}, std::int64_t{0x4000}, std::int64_t{0x7FFF}, std::int64_t{128'000},
                            std::int64_t{0}, std::int64_t{1} << 31}) {
    TZUV z;
    TBufferDataList one, bytes, ints;
    for (TBufferDataList* l : {&one, &bytes, &ints}) {
      l->SetUseFileStream(true);
      l->SetActiveZUV(&z);
    }
    constexpr std::size_t kRound = 5, kRecords = 40'000;
    std::vector<std::uint8_t> records(4 * kRound * kRecords);
    std::vector<std::int16_t> values(kRound * kRecords);
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<std::int16_t>(i * 13 - 30'000);
      records[4 * i] = 0xA5;
      records[4 * i + 1] = 0x5A;
      records[4 * i + 2] = static_cast<std::uint8_t>(values[i]);
      records[4 * i + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(values[i]) >> 8);
    }
    constexpr std::size_t kSlot = 3;  // the channel's place in the round
    std::int64_t t = 5'000'000;
    for (TBufferDataList* l : {&one, &bytes, &ints}) l->AddIntData(4, t, values[kSlot]);
    TBufferIntData* bb = bytes.IntBufferOf(4);
    TBufferIntData* ib = ints.IntBufferOf(4);
    ASSERT_TRUE(bb && ib);
    std::int64_t last = step;
    for (std::size_t i = 1, len = 1, run = 0; i < kRecords; i += len, len = len % 300 + 1, ++run) {
      const std::size_t n = std::min<std::size_t>(len, kRecords - i);
      const std::int64_t dt = run % 7 == 3 ? step + 1 : step;
      std::int64_t first = t + dt;
      if (run % 5 == 2) first += dt;  // a sample missing before the run
      if (run % 11 == 6) first = t - 7;  // a step back
      if (run % 7 == 4) first = t + last;  // the step before the run's own
      last = dt;
      const std::size_t at = kRound * i + kSlot;
      bb->AddIntRunBytes(first, dt, records.data() + 4 * at + 2, 4 * kRound, n);
      ib->AddIntRun(first, dt, values.data() + at, kRound, n);
      for (std::size_t k = 0; k < n; ++k) one.AddIntData(4, first + static_cast<std::int64_t>(k) * dt, values[at + kRound * k]);
      t = first + static_cast<std::int64_t>(n - 1) * dt;
    }
    for (TBufferDataList* l : {&one, &bytes, &ints}) l->EndRead();
    ASSERT_EQ(bytes.GetItem(0)->Cnt(), static_cast<std::int64_t>(kRecords)) << step;
    const std::vector<std::uint8_t> want = WholeFile(one.GetItem(0)->ExtFileName());
    EXPECT_GT(want.size(), 8u * 8192) << step;
    EXPECT_TRUE(WholeFile(bytes.GetItem(0)->ExtFileName()) == want) << step;
    EXPECT_TRUE(WholeFile(ints.GetItem(0)->ExtFileName()) == want) << step;
    EXPECT_EQ(bytes.GetItem(0)->TMax(), one.GetItem(0)->TMax()) << step;
  }
}
