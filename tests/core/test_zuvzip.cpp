/*
 * Writes recordings as zip archives into a temporary folder, reads them back, and checks values,
 * block information and the handling of damage. The helpers go around the classes under test:
 * ReadAllEntries unpacks an archive with libzip alone, a test alters the resulting map, and
 * WriteAllEntries packs it again, so that the reader meets bad content behind a correct zip CRC.
 * Writing goes through OpenFile, AddChannel, AddValue and CloseFile; reading goes through OpenFile
 * and ReadChannels before channels can be asked for values. The number of deflate threads is set
 * by a free function and so is shared between writers.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/ubExceptions.h"
#include "core/ubZuvZip.h"
#include "platform/ZipOpen.h"
#include "platform/crc.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs a program with arguments (no shell) and gives its exit status.
int RunProgram(const std::vector<std::string>& argv, bool quiet = true) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The redirection happens in the child only, so the test's own output is not affected.
    if (quiet) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit leaves without running the parent's exit handlers or
    // flushing its copied output buffers, and 127 keeps a program that cannot start from looking
    // like success.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status; -1 differs from the 0 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every entry of a zip file, name -> content, through libzip directly.
std::map<std::string, Bytes> ReadAllEntries(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // ASSERT_NE works only in functions that return void, so the failure is recorded here and the
  // null handle is handled by the return below.
  EXPECT_NE(za, nullptr);
  std::map<std::string, Bytes> out;
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer takes the unpacked size, so one read must fill it completely.
    Bytes b(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (st.size > 0) {
      EXPECT_EQ(zip_fread(f, b.data(), b.size()), static_cast<zip_int64_t>(b.size()));
    }
    zip_fclose(f);
    // The map sorts by name, so archive order is lost here; StoredEntries keeps it.
    out[st.name] = std::move(b);
  }
  zip_close(za);
  return out;
}

// Writes the entries as a new zip (deflated), the way a foreign or
// tampering writer would: the zip CRCs are right, whatever the content.
void WriteAllEntries(const std::string& path, const std::map<std::string, Bytes>& entries) {
  int err = 0;
  zip_t* za = zuv::platform::ZipOpen(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    // The extra byte keeps the request above zero for an empty entry. The last argument of
    // zip_source_buffer hands the copy to libzip, which frees it; it must be a malloc block
    // because the data is read only at zip_close.
    void* copy = std::malloc(data.size() + 1);
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* src = zip_source_buffer(za, copy, data.size(), 1);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  // Nothing is written to the file before this call, so it is also where a failed write would
  // show.
  ASSERT_EQ(zip_close(za), 0);
}

// The pair entry bytes with a valid trailer.
Bytes PairEntry(const std::vector<std::pair<std::string, std::string>>& pairs, std::uint8_t type) {
  Bytes b;
  for (const auto& [k, v] : pairs) {
    for (const std::string* s : {&k, &v}) {
      // Each string is stored as a two-byte length, low byte first, and then its characters.
      // "File" would be 4, 0 and four letters.
      b.push_back(static_cast<std::uint8_t>(s->size()));
      b.push_back(static_cast<std::uint8_t>(s->size() >> 8));
      b.insert(b.end(), s->begin(), s->end());
    }
  }
  // The check value covers the pairs and the entry type, so it has to be computed before the
  // trailer is appended.
  const std::uint32_t cv = ZuvZipCheckValue(b.data(), b.size(), type);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(cv >> (8 * i)));
  // The last four bytes are not covered by the check value. The real writer puts a random number
  // there; zeros are accepted as well.
  for (int i = 0; i < 4; ++i) b.push_back(0);
  return b;
}

// Gives each test an empty folder of its own, so Files() can show exactly what a writer left
// behind.
class ZuvZip : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/zuv-zip-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One channel (ID 5) of `count` values 1 s apart, starting at 1 s.
  std::string WriteSeries(const std::string& name, int count) {
    TZuvZipWriteFile w;
    const std::string path = dir_ + "/" + name;
    w.OpenFile(path);
    TZuvZipChannel* c = w.AddChannel(5);
    for (int i = 0; i < count; ++i) c->AddValue(Time(i), Value(i));
    // The texts are set after the values and still reach the file, since the channel description
    // is not needed before CloseFile.
    c->SetName("Temperature");
    c->SetUnit("°C");
    c->SetZuvName("Lab 1");
    c->SetZuvModel("ZUV610");
    c->SetZuvSN("12345");
    w.CloseFile();
    return path;
  }
  // Widened before the multiplication, as the result in nanoseconds exceeds 32 bits from i = 2 on.
  static std::int64_t Time(int i) { return (static_cast<std::int64_t>(i) + 1) * 1'000'000'000; }
  // The values repeat after 977 steps and run from -40 to 204 in quarters. A float holds quarters
  // of this size exactly, so tests may compare with equality.
  static float Value(int i) { return static_cast<float>(i % 977) * 0.25f - 40.0f; }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  std::string dir_;
};

TEST_F(ZuvZip, CheckValueIsTheRegisterOverDataTypeTagAndType) {
  const std::uint8_t data[] = {1, 2, 3};
  // The tested data is followed by the type, the three tag bytes and the type again. The type thus
  // changes the result, and an entry of one kind cannot pass as another.
  const std::uint8_t all[] = {1, 2, 3, 32, kZuvZipMakerTag[0], kZuvZipMakerTag[1], kZuvZipMakerTag[2], 32};
  EXPECT_EQ(ZuvZipCheckValue(data, 3, 32), Crc32Register(0xFFFFFFFFu, all, sizeof all));
  EXPECT_NE(ZuvZipCheckValue(data, 3, 32), ZuvZipCheckValue(data, 3, 64));
}

TEST_F(ZuvZip, WrittenFileIsAPlainZipAndReadsBackValueForValue) {
  const std::string path = WriteSeries("a.zuvrec", 25'000);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.zuvrec"});  // no temporary files left

  const auto entries = ReadAllEntries(path);
  // A record takes 12 bytes and a full block holds 10,000 of them, which makes 120,000 bytes. The
  // 25,000 values fill two blocks and leave 5,000 records, or 60,000 bytes, for the third.
  EXPECT_EQ(entries.at("CHANNELS\\CHANNEL_0\\ChData_0").size(), 120'000u);
  EXPECT_EQ(entries.at("CHANNELS\\CHANNEL_0\\ChData_1").size(), 120'000u);
  EXPECT_EQ(entries.at("CHANNELS\\CHANNEL_0\\ChData_2").size(), 60'000u);
  EXPECT_EQ(entries.count("CHANNELS\\CHANNEL_0\\ChData_3"), 0u);
  // One 56-byte record for each of the three blocks, then the 8-byte trailer.
  EXPECT_EQ(entries.at("CHANNELS\\CHANNEL_0\\ChInfo_0").size(), 3 * 56u + 8);
  // The File entry, one description, one block information entry and three data blocks.
  EXPECT_EQ(entries.size(), 6u);
  if (fs::exists("/usr/bin/unzip")) {
    EXPECT_EQ(RunProgram({"unzip", "-l", path}), 0);
    EXPECT_EQ(RunProgram({"unzip", "-t", path}), 0);
  }

  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(path));
  EXPECT_EQ(r.FileInfo().GetValue("FileType"), "ZUVZip");
  EXPECT_FALSE(r.FileInfo().GetValue("FileCreator").empty());
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), 1u);
  TZuvZipChannel* c = r.Channel(0);
  EXPECT_EQ(c->ID, 0);  // the folder number, not the writer's id
  EXPECT_EQ(c->GetName(), "Temperature");
  EXPECT_EQ(c->GetUnit(), "°C");
  EXPECT_EQ(c->GetZuvSN(), "12345");
  EXPECT_EQ(c->GetBlockCount(), 3);
  // The block count is also stored as text in the description, and both must agree.
  EXPECT_EQ(c->Description().GetValue("ChDescBlocks"), "3");
  std::int64_t amount, tmin, tmax;
  ASSERT_TRUE(r.GetRangeInfo(amount, tmin, tmax));
  EXPECT_EQ(amount, 25'000);
  EXPECT_EQ(tmin, Time(0));
  EXPECT_EQ(tmax, Time(24'999));

  ASSERT_TRUE(r.BeginReadout());
  std::int64_t t;
  float v;
  bool nb;
  int n = 0, blocks = 0;
  while (c->GetNextValue(t, v, nb)) {
    ASSERT_EQ(t, Time(n));
    ASSERT_EQ(v, Value(n));
    // nb is true on the first value taken from a block, so the sum counts the blocks passed.
    blocks += nb;
    ++n;
  }
  EXPECT_EQ(n, 25'000);
  EXPECT_EQ(blocks, 3);

  ASSERT_TRUE(c->BeginReadoutDataInfo());
  TZuvZipChannelDataInfo info;
  std::vector<std::int64_t> valueNos;
  while (c->GetNextDataInfo(info)) {
    valueNos.push_back(info.ValueNo);
    // ValueNo is the running number of the block's first value. For the second block it is 10,000,
    // so its times run from Time(10,000) to Time(19,999).
    EXPECT_EQ(info.BlockSize, 12 * info.Values);
    EXPECT_EQ(info.Tmin, Time(static_cast<int>(info.ValueNo)));
    EXPECT_EQ(info.Tmax, Time(static_cast<int>(info.ValueNo + info.Values - 1)));
    // Even the short block holds more than one full cycle of 977 values, so the minimum -40 occurs
    // in each block.
    EXPECT_EQ(info.Ymin, -40.0f);
  }
  EXPECT_EQ(valueNos, (std::vector<std::int64_t>{0, 10'000, 20'000}));
}

TEST_F(ZuvZip, SetReadoutTimeJumpsToTheBlockOfATime) {
  const std::string path = WriteSeries("a.zuvrec", 25'000);
  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  TZuvZipChannel* c = r.Channel(0);
  // Time(15,000) lies among values 10,000 to 19,999, which is the second block. The jump goes to
  // the start of that block and not to the exact time, so callers must skip the earlier values
  // themselves.
  EXPECT_EQ(c->SetReadoutTime(Time(15'000)), 2u);
  std::int64_t t;
  float v;
  bool nb;
  ASSERT_TRUE(c->GetNextValue(t, v, nb));
  EXPECT_EQ(t, Time(10'000));
  // Starts at 1 for the value already read above; blocks two and three hold 15,000 together.
  int rest = 1;
  while (c->GetNextValue(t, v, nb)) ++rest;
  EXPECT_EQ(rest, 15'000);

  EXPECT_EQ(c->SetReadoutTime(0), 3u);  // before the first block: nothing found
}

// An equals sign in a name or value becomes "?", and an empty value becomes "-". Names are
// compared without regard to case, and a repeated name is refused, so the first value stays.
TEST_F(ZuvZip, PairsAreCleanedAndKeepTheirFirstValue) {
  TZuvZipChannelDescriptionStream d;
  EXPECT_TRUE(d.AddPair("ChDescName", "a=b"));
  EXPECT_FALSE(d.AddPair("chdescname", "second"));
  EXPECT_TRUE(d.AddPair("ChDescUnit", ""));
  EXPECT_TRUE(d.AddPair("x=y", "1"));
  EXPECT_EQ(d.GetValue("CHDESCNAME"), "a?b");
  EXPECT_EQ(d.GetValue("ChDescUnit"), "-");
  EXPECT_EQ(d.GetValue("x?y"), "1");
  EXPECT_EQ(d.GetValue("missing"), "");

  TZuvZipCrcBaseStream s;
  // The length field has two bytes and ends at 65,535. Storing the long string as empty keeps the
  // stream readable, so the "ok" after it still comes back.
  s.WriteStr(std::string(70'000, 'x'));  // too long: stored empty
  s.WriteStr("ok");
  s.Rewind();
  std::string out;
  ASSERT_TRUE(s.ReadStr(out));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(s.ReadStr(out));
  EXPECT_EQ(out, "ok");
  EXPECT_FALSE(s.ReadStr(out));
}

TEST_F(ZuvZip, ChannelsWithoutDataAreSkippedAndTheSearchStopsAtAGap) {
  TZuvZipWriteFile w;
  const std::string path = dir_ + "/c.zuvrec";
  w.OpenFile(path);
  // The ids 10, 11 and 12 are used only while writing; the archive numbers its folders 0, 1 and 2
  // in the order of creation.
  w.AddChannel(10);
  w.AddChannel(11);  // never gets a value: description and block info only
  w.AddChannel(12);
  EXPECT_TRUE(w.AddChannelValue(10, 1, 1.5f));
  EXPECT_TRUE(w.AddChannelValue(12, 2, 2.5f));
  // A value for an id that was not added is refused with false and creates no channel.
  EXPECT_FALSE(w.AddChannelValue(99, 3, 0));
  w.CloseFile();

  auto entries = ReadAllEntries(path);
  EXPECT_EQ(entries.count("CHANNELS\\CHANNEL_1\\ChData_0"), 0u);
  // Without blocks only the 8-byte trailer is left.
  EXPECT_EQ(entries.at("CHANNELS\\CHANNEL_1\\ChInfo_0").size(), 8u);

  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), 2u);
  EXPECT_EQ(r.Channel(0)->ID, 0);
  // The skipped channel keeps its number, so the second channel found has ID 2 while its index is
  // 1.
  EXPECT_EQ(r.Channel(1)->ID, 2);
  r.BeginReadout();
  std::int64_t t;
  float v;
  bool nb;
  // GetChannel looks up by folder number, unlike Channel, which takes the index.
  ASSERT_TRUE(r.GetChannel(2)->GetNextValue(t, v, nb));
  EXPECT_EQ(v, 2.5f);

  // Without folder 1's description the search ends before folder 2.
  entries.erase("CHANNELS\\CHANNEL_1\\ChDesc_0");
  WriteAllEntries(path, entries);
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  EXPECT_EQ(r.ChannelCount(), 1u);
}

// An unsupported revision refuses the whole file, while a damaged description costs only the texts
// and range of its channel.
TEST_F(ZuvZip, ForeignRevisionsAndBadDescriptionsAreRefused) {
  const std::string path = WriteSeries("a.zuvrec", 100);
  auto entries = ReadAllEntries(path);

  // The entry has a correct check value, so only the revision can be the reason for the refusal.
  entries["File"] = PairEntry({{"FileType", "ZUVZip"}, {"FileRevision", "1"}}, kZuvZipTypeFileInfo);
  WriteAllEntries(path, entries);
  TZuvZipReadFile r;
  EXPECT_FALSE(r.OpenFile(path));

  // Lookups ignore case.
  entries.erase("File");
  entries["file"] = PairEntry({{"FileType", "ZUVZip"}, {"FileRevision", "0"}}, kZuvZipTypeFileInfo);
  // A description whose trailer was altered loads as empty.
  Bytes& desc = entries["CHANNELS\\CHANNEL_0\\ChDesc_0"];
  // The trailer is eight bytes long, so this flips a bit in the first byte of the check value and
  // leaves the pairs themselves intact.
  desc[desc.size() - 8] ^= 0x01;
  WriteAllEntries(path, entries);
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), 1u);
  EXPECT_EQ(r.Channel(0)->GetName(), "");
  std::int64_t a, lo, hi;
  EXPECT_FALSE(r.Channel(0)->GetRangeInfo(a, lo, hi));
  EXPECT_FALSE(r.GetRangeInfo(a, lo, hi));
  // The amount is set to 0 even when no range is known.
  EXPECT_EQ(a, 0);
}

TEST_F(ZuvZip, DamageIsAnErrorNeverWrongValues) {
  const std::string good = WriteSeries("a.zuvrec", 25'000);
  const auto entries = ReadAllEntries(good);
  // Reads an archive to its end and counts the values. A false from OpenFile is turned into an
  // exception, so the cases below can expect EZuv however the reader reports the problem.
  auto readAll = [](const std::string& path) {
    TZuvZipReadFile r;
    if (!r.OpenFile(path)) throw EZuv("refused");
    r.ReadChannels();
    r.BeginReadout();
    std::int64_t t;
    float v;
    bool nb;
    std::size_t n = 0;
    for (std::size_t i = 0; i < r.ChannelCount(); ++i)
      while (r.Channel(i)->GetNextValue(t, v, nb)) ++n;
    return n;
  };
  ASSERT_EQ(readAll(good), 25'000u);

  const std::string bad = dir_ + "/bad.zuvrec";
  // The sizes are chosen to stay multiples of the 12-byte record: 59,988 bytes are 4,999 whole
  // records and 120,012 are 10,001. Such blocks look well formed by themselves and have to be
  // caught by comparing them with the block information or the size limit.
  const std::vector<std::pair<const char*, std::function<void(std::map<std::string, Bytes>&)>>> cases = {
      {"value changed, zip CRC made right", [](auto& e) { e["CHANNELS\\CHANNEL_0\\ChData_1"][100] ^= 0x40; }},
      {"block shortened", [](auto& e) { e["CHANNELS\\CHANNEL_0\\ChData_2"].resize(59'988); }},
      {"block over 120,000 bytes",
       [](auto& e) { e["CHANNELS\\CHANNEL_0\\ChData_0"].resize(120'012); }},
      {"block without its record", [](auto& e) { e["CHANNELS\\CHANNEL_0\\ChData_3"] = Bytes(12, 0); }},
      {"block information altered", [](auto& e) { e["CHANNELS\\CHANNEL_0\\ChInfo_0"][0] ^= 1; }},
      {"block information missing", [](auto& e) { e.erase("CHANNELS\\CHANNEL_0\\ChInfo_0"); }},
      {"no File entry", [](auto& e) { e.erase("File"); }},
  };
  for (const auto& [what, mutate] : cases) {
    // Each case starts from the intact entries, so a failure belongs to one kind of damage only.
    auto copy = entries;
    mutate(copy);
    WriteAllEntries(bad, copy);
    EXPECT_THROW(readAll(bad), EZuv) << what;
  }

  // Raw damage inside the archive: the zip CRC or the deflate stream catches it.
  std::string raw;
  {
    std::ifstream in(good, std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The middle of the file is hit without repacking, so this time the zip structure's own checks
  // are tested.
  raw[raw.size() / 2] ^= 0x55;
  std::ofstream(bad, std::ios::binary | std::ios::trunc) << raw;
  EXPECT_THROW(readAll(bad), EZuv);

  std::ofstream(bad, std::ios::binary | std::ios::trunc) << "not a zip at all";
  EXPECT_THROW(readAll(bad), EZuv);
  EXPECT_THROW(readAll(dir_ + "/missing.zuvrec"), EZuv);
}

TEST_F(ZuvZip, AbortedAndFailedWritesLeaveNothing) {
  {
    TZuvZipWriteFile w;
    w.OpenFile(dir_ + "/x.zuvrec");
    w.AddChannel(1)->AddValue(1, 1);
    // The same writer is opened again below, so aborting must leave it ready for another file.
    w.AbortFile();
    EXPECT_TRUE(Files().empty());
    w.OpenFile(dir_ + "/y.zuvrec");
    w.AddChannel(1)->AddValue(1, 1);
  }  // dropped without CloseFile
  EXPECT_TRUE(Files().empty());

  // A folder that does not exist is reported when opening, before values have been collected.
  EXPECT_THROW(TZuvZipWriteFile().OpenFile(dir_ + "/no/such/folder/x.zuvrec"), EZuv);
  EXPECT_TRUE(Files().empty());

  // A finished archive that cannot take its name (a folder holds it).
  fs::create_directories(dir_ + "/taken.zuvrec/inner");
  TZuvZipWriteFile w;
  w.OpenFile(dir_ + "/taken.zuvrec");
  w.AddChannel(1)->AddValue(1, 1);
  // The archive is built under a temporary name and takes its final one last. That step cannot
  // replace a folder with content, so CloseFile throws, removes the temporary file and leaves the
  // folder as it was.
  EXPECT_THROW(w.CloseFile(), EZuv);
  EXPECT_EQ(Files(), std::vector<std::string>{"taken.zuvrec"});
  EXPECT_TRUE(fs::is_directory(dir_ + "/taken.zuvrec/inner"));
}

// A block that could not be saved stays whole: the next value tries the
// save again before it is stored, never past the block's end.
TEST_F(ZuvZip, AFailedBlockSaveIsRetriedBeforeTheNextValue) {
  TZuvZipChannel ch("CH1/", nullptr, 1);  // no archive: every save fails
  // Stops one value short of a full block, so no save is tried yet and nothing throws.
  for (std::size_t i = 0; i + 1 < kZuvZipBlockRecords; ++i) ch.AddValue(static_cast<std::int64_t>(i), 1.0f);
  EXPECT_THROW(ch.AddValue(-1, 2.0f), EZuv);  // the block is full and its save fails
  // If a value were stored before the repeated save, these calls would write beyond the full
  // block.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(ch.AddValue(i, 3.0f), EZuv);
}

// Every entry in archive order: name, stat, and the bytes as stored
// (deflated) and unpacked.
struct StoredEntry {
  std::string name;
  zip_uint64_t size, compSize;
  std::uint32_t crc;
  Bytes stored, unpacked;
};
// Complements ReadAllEntries: it keeps the order and the compressed bytes, which the comparison of
// two writers needs.
std::vector<StoredEntry> StoredEntries(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr);
  std::vector<StoredEntry> out;
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    const auto idx = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_index(za, idx, 0, &st);
    StoredEntry e{st.name, st.size, st.comp_size, st.crc, Bytes(st.comp_size), Bytes(st.size)};
    // Opens the entry twice. ZIP_FL_COMPRESSED gives the bytes as they lie in the archive, and 0
    // gives them unpacked; each buffer was sized for its reading from the stat data above.
    for (auto [flags, buf] : {std::pair<zip_flags_t, Bytes*>{ZIP_FL_COMPRESSED, &e.stored}, {0, &e.unpacked}}) {
      zip_file_t* f = zip_fopen_index(za, idx, flags);
      if (!buf->empty()) {
        EXPECT_EQ(zip_fread(f, buf->data(), buf->size()), static_cast<zip_int64_t>(buf->size()));
      }
      zip_fclose(f);
    }
    out.push_back(std::move(e));
  }
  zip_close(za);
  return out;
}

// Blocks may finish deflating in a different order than they were filled, yet they must be stored
// in the serial order and with identical bytes.
TEST_F(ZuvZip, BlocksDeflatedOnThreadsGiveTheSameArchiveAsOnTheWritingThread) {
  // Three channels filled in turns, as a read-out does: 25 blocks each,
  // the last ones short.
  auto write = [this](unsigned threads, const std::string& name) {
    // Set before the writer opens, so the whole archive is written with this count; 0 deflates on
    // the calling thread.
    SetZuvZipDeflateThreads(threads);
    TZuvZipWriteFile w;
    const std::string path = dir_ + "/" + name;
    w.OpenFile(path);
    // The three channels fill their blocks at nearly the same moment, so several blocks wait for
    // the threads together.
    TZuvZipChannel* c[3] = {w.AddChannel(0), w.AddChannel(1), w.AddChannel(2)};
    // 245,000 values make 24 full blocks and one of 5,000.
    for (int i = 0; i < 245'000; ++i)
      for (int k = 0; k < 3; ++k) c[k]->AddValue(Time(i), Value(i * (k + 1)));
    c[1]->SetName("Humidity");
    w.CloseFile();
    return path;
  };
  const auto serial = StoredEntries(write(0, "serial.zuvrec"));
  const auto pooled = StoredEntries(write(3, "pooled.zuvrec"));
  // The setting outlives the writers, so a fixed count is put in place for the rest of the run.
  SetZuvZipDeflateThreads(3);
  ASSERT_EQ(serial.size(), pooled.size());
  // One File entry, and for each of three channels 25 blocks, a description and a block
  // information entry: 82 in all.
  ASSERT_EQ(serial.size(), 1u + 3 * (25 + 2));
  for (std::size_t i = 0; i < serial.size(); ++i) {
    const StoredEntry &a = serial[i], &b = pooled[i];
    ASSERT_EQ(a.name, b.name) << i;
    if (a.name.find("ChData_") != std::string::npos) {
      // A block is stored byte for byte as the serial writer stores it.
      EXPECT_EQ(a.crc, b.crc) << a.name;
      EXPECT_EQ(a.compSize, b.compSize) << a.name;
      EXPECT_TRUE(a.stored == b.stored) << a.name;
    } else {
      // The other entries end in a random number; all before it is the same.
      ASSERT_EQ(a.size, b.size) << a.name;
      ASSERT_GE(a.size, 4u);
      // The size checks above keep end() - 4 inside the buffer and make sure that the second range
      // is long enough.
      EXPECT_TRUE(std::equal(a.unpacked.begin(), a.unpacked.end() - 4, b.unpacked.begin())) << a.name;
    }
  }
  // Dropping an archive while blocks are still being deflated leaves nothing.
  {
    TZuvZipWriteFile w;
    w.OpenFile(dir_ + "/dropped.zuvrec");
    TZuvZipChannel* c = w.AddChannel(0);
    // Ten full blocks are handed over just before the abort, so some are probably still in work
    // when it comes.
    for (int i = 0; i < 100'000; ++i) c->AddValue(Time(i), Value(i));
    w.AbortFile();
  }
  // Only the serial and the pooled archive remain.
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(ZuvZip, KeepExistingTakesTheNextFreeName) {
  const std::string path = WriteSeries("SN1_20190131_140501.zuvrec", 3);
  TZuvZipWriteFile w;
  // Must be set before OpenFile, where the writer is given the name that is already taken.
  w.SetKeepExisting(true);
  w.OpenFile(path);
  w.AddChannel(0)->AddValue(1, 2);
  w.CloseFile();
  // The caller has to ask for the name after closing, as it can differ from the one passed in:
  // here "_1" was put before the extension.
  EXPECT_EQ(w.FileName(), dir_ + "/SN1_20190131_140501_1.zuvrec");
  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  EXPECT_EQ(r.Channel(0)->GetName(), "Temperature");  // the first file is untouched
}

TEST_F(ZuvZip, MoreThan65535EntriesUseZip64) {
  // 22,000 channels give 66,000 entries and File makes 66,001, above the 65,535 that the plain zip
  // format can count.
  constexpr int kChannels = 22'000;  // 3 entries each, plus "File"
  const std::string path = dir_ + "/many.zuvrec";
  {
    TZuvZipWriteFile w;
    w.OpenFile(path);
    for (int i = 0; i < kChannels; ++i) w.AddChannel(i)->AddValue(i, static_cast<float>(i));
    w.CloseFile();
  }
  if (fs::exists("/usr/bin/unzip")) {
    // An independent program checks that the large archive is readable outside the classes under
    // test.
    EXPECT_EQ(RunProgram({"unzip", "-tqq", path}), 0);
  }
  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(path));
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), static_cast<std::size_t>(kChannels));
  r.BeginReadout();
  std::int64_t t;
  float v;
  bool nb;
  // The last channel lies beyond the old entry limit, so its value shows that the late entries are
  // found too.
  TZuvZipChannel* last = r.Channel(kChannels - 1);
  ASSERT_TRUE(last->GetNextValue(t, v, nb));
  EXPECT_EQ(t, kChannels - 1);
  std::int64_t a, lo, hi;
  ASSERT_TRUE(r.GetRangeInfo(a, lo, hi));
  // The file's range adds up its channels, each of which holds one value.
  EXPECT_EQ(a, kChannels);
}

}  // namespace
}  // namespace zuv
