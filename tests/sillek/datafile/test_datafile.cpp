// The block data file against an outside reader (Python's zlib and struct)
// and against its own reading side.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sillek/datafile/uDataFile.h"
#include "sillek/datafile/uOutputFile.h"

namespace fs = std::filesystem;
using namespace sillek;

namespace {

// Gives each test a folder of its own. Names lists what is left in it, which also reveals
// temporary files a writer failed to remove.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sillek_df_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted run may carry the same name.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& n) const { return (dir / n).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> r;
    for (auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
    return r;
  }
  fs::path dir;
};

// Unpacks a whole file as one zlib stream, without the reading class under test. The result must
// fit into 1 MiB; a larger one makes uncompress return an error and the check fail.
std::vector<std::uint8_t> Inflated(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> z((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint8_t> out(1 << 20);
  // Goes in as the room available and comes back as the number of bytes written.
  uLongf n = out.size();
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), z.size()), Z_OK);
  out.resize(n);
  return out;
}

// Returns what the command printed to standard output, or an empty text if it could not be
// started. The exit status is not passed on.
std::string RunCmd(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

TEST_F(DataFileTest, EmptyFileHoldsOnlyTheSignatureBlock) {
  const std::string f = Path("a.zuv");
  std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
  d->Close();
  d.reset();
  const auto raw = Inflated(f);
  // Block header first: type 0 and payload size 15, each in two bytes with the low one first. The
  // payload is the length 9, nine letters and a four-byte number, 2 + 9 + 4 = 15, so the file
  // unpacks to 19 bytes.
  const std::vector<std::uint8_t> want = {0, 0, 15, 0, 9, 0, 'V', 'E', 'L', 'M', 'O', 'R', 'A', 'N', 'T', 1, 0, 0, 0};
  EXPECT_EQ(raw, want);
  // Level 1 shows in the zlib header's level bits (FLEVEL 0: fastest).
  std::ifstream in(f, std::ios::binary);
  unsigned char h[2];
  in.read(reinterpret_cast<char*>(h), 2);
  EXPECT_EQ(h[0], 0x78);
  EXPECT_EQ(h[1] >> 6, 0);
}

TEST_F(DataFileTest, PythonReadsBlocksAndValues) {
  const std::string f = Path("b.zuv");
  std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
  d->NewBlock(20);
  d->WriteString("Sillek");
  d->WriteString("");
  d->WriteBlock();
  d->NewBlock(7);  // closed without values: nothing is written
  d->WriteBlock();
  d->NewBlock(8);
  d->WriteLongint(-5);
  d->WriteSmallint(-2);
  d->WriteWord(65535);
  d->WriteSingle(1.5f);
  d->WriteDouble(-0.25);
  d->WriteBlock();
  d->Close();
  // Walks from header to header by the stored sizes, so a wrong size would throw off all that
  // follows. The "<" in the formats means low byte first and no padding.
  const std::string script =
      "import zlib,struct,sys\n"
      "b=zlib.decompress(open(sys.argv[1],'rb').read())\n"
      "p=0\n"
      "while p<len(b):\n"
      "  t,n=struct.unpack_from('<HH',b,p); p+=4\n"
      "  pl=b[p:p+n]; p+=n\n"
      "  if t==20:\n"
      "    a=struct.unpack_from('<H',pl,0)[0]; s=pl[2:2+a]; c=struct.unpack_from('<H',pl,2+a)[0]\n"
      "    print(t,n,s.decode(),c)\n"
      "  elif t==8: print(t,n,*struct.unpack('<ihHfd',pl))\n"
      "  else: print(t,n)\n";
  std::ofstream(Path("r.py")) << script;
  // Block 20 holds 2 + 6 bytes for the first string and 2 for the empty one, 10 in all. Block 8
  // holds 4 + 2 + 2 + 4 + 8 = 20. Block 7 must not appear, not even as a bare header.
  EXPECT_EQ(RunCmd("/usr/bin/python3 " + Path("r.py") + " " + f), "0 15\n20 10 Sillek 0\n8 20 -5 -2 65535 1.5 -0.25\n");
}

TEST_F(DataFileTest, ReadsBackWhatItWrote) {
  const std::string f = Path("c.zuv");
  {
    std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
    d->NewBlock(6);
    d->WriteString("");
    d->WriteString("T1");
    d->WriteExtended(2.5);
    d->WriteBlock();
    // A large block crosses the compressor's buffers.
    d->NewBlock(8);
    // 8000 doubles are 64000 bytes, close to the 65535 a block's 16-bit size can express.
    for (int i = 0; i < 8000; ++i) d->WriteDouble(i * 0.5);
    d->WriteBlock();
    d->Close();
  }
  std::unique_ptr<TDataFile> r(TDataFile::CreateLoad(f));
  ASSERT_TRUE(r->IsLoadOk());
  ASSERT_TRUE(r->ReadBlock());
  EXPECT_EQ(r->BlockType(), 6);
  // An empty string comes back as a single blank, so a reader cannot tell the two apart.
  EXPECT_EQ(r->ReadString(), " ");
  EXPECT_EQ(r->ReadString(), "T1");
  EXPECT_EQ(r->ReadExtended(), 2.5);
  // Reading beyond the payload gives zero and does not run into the next block, which is still
  // read correctly below.
  EXPECT_EQ(r->ReadLongint(), 0);  // past the payload
  ASSERT_TRUE(r->ReadBlock());
  EXPECT_EQ(r->BlockSize(), 64000u);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(r->ReadDouble(), i * 0.5);
  EXPECT_FALSE(r->ReadBlock());
}

// Feeds hand-made signature blocks to the reader, which checks both the name and the exact payload
// size. The second name is accepted only while the internal variant is switched on.
TEST_F(DataFileTest, SignatureCheck) {
  struct Case {
    std::vector<std::uint8_t> block;
    bool internal, ok;
  };
  auto sig = [](const std::string& s, int extra) {
    // The length is given explicitly because the text contains zero bytes, which would otherwise
    // end it. Byte 2 is the low byte of the payload size.
    std::string b("\0\0\0\0\x09\0", 6);
    b[2] = static_cast<char>(15 + extra);
    b += s;
    // The number behind the name differs from the 1 the writer stores, and the file must load all
    // the same.
    b += std::string("\x07\0\x09\0", 4);
    b += std::string(static_cast<std::size_t>(extra), '\0');
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  const Case cases[] = {
      {sig("VELMORANT", 0), false, true},  {sig("VELMORANT", 1), false, false},
      {sig("QUINDARAL", 0), false, false}, {sig("QUINDARAL", 0), true, true},
      {sig("VELMORANX", 0), true, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The counter moves on here, so the failure message below shows the case's index plus one.
    const std::string f = Path("s" + std::to_string(i++));
    std::vector<std::uint8_t> z(compressBound(c.block.size()));
    uLongf n = z.size();
    ASSERT_EQ(compress(z.data(), &n, c.block.data(), c.block.size()), Z_OK);
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<char*>(z.data()), static_cast<std::streamsize>(n));
    // The switch outlasts a single load, so each case sets it, and it is turned off after the loop
    // for the tests that follow.
    SetDataFileInternalVariant(c.internal);
    std::unique_ptr<TDataFile> r(TDataFile::CreateLoad(f));
    EXPECT_EQ(r->IsLoadOk(), c.ok) << i;
  }
  SetDataFileInternalVariant(false);
}

TEST_F(DataFileTest, DamagedOrCutStreamEndsReading) {
  const std::string f = Path("d.zuv");
  {
    std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
    d->NewBlock(8);
    for (int i = 0; i < 3000; ++i) d->WriteLongint(i * 7919);
    d->WriteBlock();
    d->Close();
  }
  const auto size = fs::file_size(f);
  // Half the file still holds the signature at its front, so opening succeeds, while the large
  // block is cut off in the middle.
  fs::resize_file(f, size / 2);
  std::unique_ptr<TDataFile> r(TDataFile::CreateLoad(f));
  EXPECT_TRUE(r->IsLoadOk());
  EXPECT_FALSE(r->ReadBlock());
  // A block that could not be read whole leaves no partial payload behind.
  EXPECT_EQ(r->BlockSize(), 0u);
  std::ofstream(Path("junk"), std::ios::binary) << "not a zlib stream at all";
  std::unique_ptr<TDataFile> j(TDataFile::CreateLoad(Path("junk")));
  EXPECT_FALSE(j->IsLoadOk());
}

TEST_F(DataFileTest, OversizedBlockIsRefused) {
  std::unique_ptr<TDataFile> d(TDataFile::CreateSave(Path("e.zuv")));
  d->NewBlock(8);
  // 16384 times 4 bytes is 65536, one more than the size field can hold. Filling the buffer is
  // allowed; the error comes from WriteBlock.
  for (int i = 0; i < 16384; ++i) d->WriteLongint(i);
  EXPECT_THROW(d->WriteBlock(), std::length_error);
  // NewBlock starts afresh after the refusal. The shortened string still needs two bytes for its
  // length, 65537 in all, so this block is refused too.
  d->NewBlock(6);
  d->WriteString(std::string(70000, 'x'));  // kept to 65535 bytes
  EXPECT_THROW(d->WriteBlock(), std::length_error);
}

TEST_F(DataFileTest, UnclosedFileLeavesNothingAndExistingTargetSurvives) {
  const std::string f = Path("f.zuv");
  std::ofstream(f) << "previous";
  {
    std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
    d->NewBlock(8);
    d->WriteDouble(1);
    d->WriteBlock();
  }  // destroyed without Close: a failed or cancelled save
  // The writer must not touch the target before Close and must clean up its own temporary file
  // when destroyed.
  EXPECT_EQ(Names(), std::vector<std::string>{"f.zuv"});
  std::ifstream in(f);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "previous");
  // Closing replaces it.
  std::unique_ptr<TDataFile> d(TDataFile::CreateSave(f));
  d->Close();
  EXPECT_EQ(Names(), std::vector<std::string>{"f.zuv"});
  EXPECT_EQ(Inflated(f).size(), 19u);
}

TEST_F(DataFileTest, BufferStoreAndRestore) {
  std::unique_ptr<TDataFile> a(TDataFile::CreateSave(Path("g.zuv")));
  a->NewBlock(0x1234);
  a->WriteWord(0xBEEF);
  a->WriteLongint(-1);
  std::vector<std::uint8_t> s;
  a->storeBufStream(s);
  a->NewBlock(9);
  a->storeBufStream(s);  // empty: nothing
  // Eight bytes precede the payload of 2 + 4. The type's low byte comes first, and the size starts
  // at byte 4.
  ASSERT_EQ(s.size(), 14u);
  EXPECT_EQ(s[0], 0x34);
  EXPECT_EQ(s[4], 6);
  std::unique_ptr<TDataFile> b(TDataFile::CreateSave(Path("h.zuv")));
  std::size_t pos = 0;
  ASSERT_TRUE(b->restoreBufStream(s, pos));
  EXPECT_EQ(pos, 14u);
  EXPECT_EQ(b->BlockType(), 0x1234);
  EXPECT_EQ(b->BlockSize(), 6u);
  // The position now stands at the end of the store, which is how a caller looping over stored
  // blocks finds out that it is done.
  EXPECT_FALSE(b->restoreBufStream(s, pos));
  // Ten bytes hold the eight in front and just two of the six payload bytes, so the block must be
  // refused.
  std::vector<std::uint8_t> cut(s.begin(), s.begin() + 10);
  pos = 0;
  EXPECT_FALSE(b->restoreBufStream(cut, pos));
  b->CopyBlock(*a);
  // The copy takes the current block of the source, which is the empty one of type 9 and no longer
  // the stored one.
  EXPECT_EQ(b->BlockType(), 9);
}

TEST_F(DataFileTest, OutputFileRenamesOnlyOnCommit) {
  const std::string f = Path("o.bin");
  TOutputFile o;
  o.Create(f);
  o.Write("abcdef", 6);
  // Writing after a Seek overwrites in place: position 2 is the "c". The file keeps its six bytes,
  // which Tell confirms after SeekEnd.
  o.Seek(2);
  o.Write("X", 1);
  o.SeekEnd();
  EXPECT_EQ(o.Tell(), 6);
  EXPECT_FALSE(fs::exists(f));
  o.Commit();
  std::ifstream in(f);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "abXdef");
  // Create does not make missing folders; it throws.
  EXPECT_THROW(TOutputFile().Create(Path("missing/x.bin")), std::system_error);
}

// A file of several buffers goes through the write thread: small writes,
// blocks filled in place, one write larger than a buffer, and a patch
// behind the written part must all land where they were written, in
// order. A file dropped while the thread writes leaves nothing.
TEST_F(DataFileTest, OutputFileOfManyBuffersKeepsItsBytesInOrder) {
  const std::size_t big = TOutputFile::kChunk + 12345;
  // A copy in memory that follows each write and patch, to be compared with the file at the end.
  std::vector<std::uint8_t> want;
  const std::string f = Path("m.bin");
  TOutputFile o;
  o.Create(f);
  std::uint32_t k = 0;
  // The top byte of a multiplied counter varies from byte to byte, so swapped or shifted buffers
  // do not go unnoticed. The unsigned product wraps by design.
  auto next = [&] { return static_cast<std::uint8_t>((k++ * 2654435761u) >> 24); };
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 100000; ++i) {
      // Elements of a braced list are evaluated from left to right, so the three calls keep the
      // sequence in order.
      const std::uint8_t b[3] = {next(), next(), next()};
      o.Write(b, 3);
      want.insert(want.end(), b, b + 3);
    }
    // Extend hands out room inside the file's buffer that the caller must fill itself. The odd
    // size makes the buffer limits fall at changing places.
    std::uint8_t* p = o.Extend(70001);
    for (std::size_t i = 0; i < 70001; ++i) want.push_back(p[i] = next());
    if (round == 2) {
      std::vector<std::uint8_t> large(big);
      for (auto& c : large) c = next();
      o.Write(large.data(), large.size());
      want.insert(want.end(), large.begin(), large.end());
    }
  }
  EXPECT_EQ(o.Tell(), static_cast<std::int64_t>(want.size()));
  // Patches of bytes the file has, of bytes still in the buffer, of a
  // range across both; after a Seek back, of bytes behind the buffer that
  // a later write covers again.
  auto patch = [&](std::size_t pos, const std::string& b) {
    o.Patch(static_cast<std::int64_t>(pos), b.data(), b.size());
    std::memcpy(want.data() + pos, b.data(), b.size());
  };
  patch(10, "head");
  patch(want.size() - 3, "xyz");
  // Starts kChunk + 5 bytes before the end and runs for kChunk + 2, so it stops right in front of
  // the "xyz" just written.
  patch(want.size() - TOutputFile::kChunk - 5, std::string(TOutputFile::kChunk + 2, 'q'));
  // Patch must leave the write position alone, unlike Seek followed by Write.
  EXPECT_EQ(o.Tell(), static_cast<std::int64_t>(want.size()));
  o.Seek(1000);
  o.Write("patch", 5);
  std::memcpy(want.data() + 1000, "patch", 5);
  // The position is 1005 here, so this patch lies ahead of it. The next write covers 1005 to 3004
  // and with it these four bytes, so want ends up with "w" there.
  patch(3000, "late");
  const std::string over(2000, 'w');
  o.Write(over.data(), over.size());
  std::memcpy(want.data() + 1005, over.data(), over.size());
  // Changes bytes 1002 and 1003 inside the "patch" written before, which now reads "painh".
  patch(1002, "in");
  // Without this the last three bytes would land at 3005, behind the long write, and not at the
  // end of the file.
  o.SeekEnd();
  o.Write("end", 3);
  want.insert(want.end(), {'e', 'n', 'd'});
  o.Commit();
  std::ifstream in(f, std::ios::binary);
  const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);

  {
    TOutputFile dropped;
    dropped.Create(Path("d.bin"));
    // Three full buffers give the write thread work; the object is then destroyed without Commit,
    // and neither d.bin nor a temporary file may remain.
    for (int i = 0; i < 3; ++i) std::memset(dropped.Extend(TOutputFile::kChunk), 7, TOutputFile::kChunk);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"m.bin"});
}
