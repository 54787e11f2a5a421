// The save worker's life: reports, no values, cancel, failure, the class
// table.
#include "WriterFixture.h"
#include "sillek/common/uZuvError.h"
#include "sillek/common/uTicks.h"

using namespace sillek;
using namespace sillek::test;

namespace {
constexpr std::int64_t S = kTicksPerSecond;
// The ".zuv" format is present with the plain class and with one model's class; the other four
// entries are formats of their own.
const TSaveThreadClass kAllFormats[] = {TSaveThreadClass::Base, TSaveThreadClass::ZUV610, TSaveThreadClass::Matlab,
                                        TSaveThreadClass::Bin, TSaveThreadClass::Bin2, TSaveThreadClass::ZuvRec};
}  // namespace

TEST_F(WriterTest, ReportsOfANormalSave) {
  auto* z = Model();
  Add(z, 0, 0, 1);
  Add(z, 0, S, 2);
  Choose(Path("r.zuv"));
  Save(TSaveThreadClass::Base);
  // At least one start, one progress and one final report are expected. The checks below index
  // from the end, which needs this minimum.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().kind, smkStarted);
  EXPECT_EQ(reports.back().kind, smkDone);
  EXPECT_EQ(reports[reports.size() - 2].kind, smkProgress);
  // Both samples are real values, so the progress reaches 100 before the done report; with gaps in
  // the recording it stays lower.
  EXPECT_EQ(reports[reports.size() - 2].value, 100);
  EXPECT_EQ(lines, (std::vector<std::string>{"**** SAVE DATA ****", "", "values to save : 2"}));
  EXPECT_EQ(save.Count(), 0);  // the save list is emptied at the end
}

TEST_F(WriterTest, EmptyWindowWritesNothingInAnyFormat) {
  for (auto cls : kAllFormats) {
    auto* z = Model();
    Add(z, 0, 0, 1);
    // The recording reaches from 0 to 10 s and so spans the window of 2 to 9 s, yet no sample lies
    // inside. Comparing the first and last times alone would not reveal that.
    Add(z, 1, 10 * S, 1);
    Choose(Path("n.out"));
    Save(cls, 1, 2 * S, 9 * S);
    EXPECT_EQ(LastKind(), smkNoValues) << static_cast<int>(cls);
    EXPECT_FALSE(Reported(smkDone));
    EXPECT_EQ(lines.back(), "no values");
    // The outcome has to be known before a file is left behind: neither an empty file nor a lone
    // header may remain.
    EXPECT_TRUE(Files().empty()) << static_cast<int>(cls);
    EXPECT_TRUE(saved.empty());
    // The next format must start from an empty read list, or the samples of this round would be
    // saved again with it.
    read.ClearAll();
  }
}

TEST_F(WriterTest, CancelRemovesThePartialFileInEveryFormat) {
  for (auto cls : kAllFormats) {
    auto* z = Model();
    for (int k = 0; k < 5000; ++k) Add(z, 0, k * S, static_cast<std::int16_t>(k));
    Choose(Path("c.out"));
    Save(cls, 0, 0, 0, [](TSaveFileThread& t, const TReport& r) {
      // The cancel comes from inside the report at 50 %, after 2500 of the 5000 values. That hits
      // the writer in the middle of its file on every run, which a cancel from another thread
      // could not promise.
      if (r.kind == smkProgress && r.value == 50) t.Terminate();
    });
    EXPECT_EQ(LastKind(), smkFailed) << static_cast<int>(cls);
    // A cancel ends as a failure, and only the code kErrAbort tells it from a real error, which is
    // reported with 0.
    EXPECT_EQ(reports.back().value, kErrAbort);
    EXPECT_FALSE(Reported(smkDone));
    EXPECT_TRUE(Files().empty()) << static_cast<int>(cls) << " " << (Files().empty() ? "" : Files()[0]);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(lines.back(), "Exception #3 : ");
    read.ClearAll();
  }
}

// The files of one channel each are flushed to disk while the next
// channel is made; still each file is reported before any progress of the
// next channel, and a cancel keeps exactly the files it reported.
TEST_F(WriterTest, ChannelFilesAreReportedInTheirPlaceAmongTheProgress) {
  for (auto cls : {TSaveThreadClass::Bin, TSaveThreadClass::Bin2}) {
    for (bool cancel : {false, true}) {
      auto* z = Model();
      for (std::uint32_t ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 5000; ++k) Add(z, ch, k * S, static_cast<std::int16_t>(k));
      Choose(Path("m.out"));
      // Each percent with the number of files reported before it.
      std::vector<std::pair<std::int64_t, std::size_t>> seen;
      Save(cls, 0, 0, 0, [&](TSaveFileThread& t, const TReport& r) {
        if (r.kind != smkProgress) return;
        // Integer division gives the expected count: percent 33 is value 4950, and 4949 / 5000 = 0
        // files; percent 34 is value 5100, and 5099 / 5000 = 1. At 100 % the count is 2, because
        // the last file is reported after its last value.
        seen.emplace_back(r.value, saved.size());
        if (cancel && r.value == 50) t.Terminate();
      });
      // 15000 values: percent p is posted at value 150 p, and channel c's
      // file ends with value 5000 (c + 1).
      for (auto [p, n] : seen) EXPECT_EQ(n, static_cast<std::size_t>((150 * p - 1) / 5000)) << p;
      std::vector<std::string> names;
      for (const auto& f : saved) names.push_back(fs::path(f).filename().string());
      // The folder must hold exactly the reported files: none that was finished but not reported,
      // and no remainder of the channel that was cancelled.
      EXPECT_EQ(Files(), names) << static_cast<int>(cls);
      if (cancel) {
        EXPECT_EQ(LastKind(), smkFailed);
        EXPECT_EQ(reports.back().value, kErrAbort);
        // The cancel at 50 % is value 7500, in the second channel. The first file is complete by
        // then, the second may or may not be kept, and the third cannot have been made.
        EXPECT_GE(saved.size(), 1u);
        EXPECT_LE(saved.size(), 2u);
      } else {
        EXPECT_EQ(LastKind(), smkDone);
        EXPECT_EQ(seen.size(), 100u);
        EXPECT_EQ(saved.size(), 3u);
      }
      read.ClearAll();
      // The folder is made anew for each round because its contents are compared as a whole.
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
  }
}

TEST_F(WriterTest, FailureIsReportedAsFailure) {
  for (auto cls : kAllFormats) {
    auto* z = Model();
    Add(z, 0, 0, 1);
    // The parent folders do not exist, so the output file cannot be created.
    Choose(Path("no/such/folder/f.out"));
    // The text outlives a save. Clearing it first makes sure that the text found afterwards comes
    // from this run.
    SetLastExceptionText("");
    Save(cls);
    EXPECT_EQ(LastKind(), smkFailed) << static_cast<int>(cls);
    EXPECT_EQ(reports.back().value, 0);
    EXPECT_FALSE(Reported(smkDone));
    EXPECT_NE(LastExceptionText(), "");
    // rfind with start position 0 tests for a prefix; the text after the colon depends on the
    // system and is left open.
    EXPECT_EQ(lines.back().rfind("Exception #0 : ", 0), 0u) << lines.back();
    read.ClearAll();
  }
}

TEST_F(WriterTest, RawWritersRefuseBuffersOfPhysicalValues) {
  for (auto cls : {TSaveThreadClass::ZUV610, TSaveThreadClass::Matlab, TSaveThreadClass::Bin}) {
    auto* z = Model();
    // These samples are stored as floats and have no raw word, which the writers listed above
    // need.
    AddSingle(z, 0, 0, 1.5f);
    AddSingle(z, 0, S, 2.5f);
    Choose(Path("p.out"));
    Save(cls);
    EXPECT_EQ(LastKind(), smkFailed) << static_cast<int>(cls);
    // The refusal must not leave a started file behind.
    EXPECT_TRUE(Files().empty());
    read.ClearAll();
  }
  // The record file takes physical values as they are (the channel-list
  // loggers keep no raw words).
  auto* z = Model();
  AddSingle(z, 0, 0, 1.5f);
  Choose(Path("p.zuvrec"));
  Save(TSaveThreadClass::ZuvRec);
  EXPECT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), std::vector<std::string>{"p.zuvrec"});
}

TEST(SaveThreadClass, ByModelAndFormat) {
  struct Case {
    std::uint16_t cls, ver;
    const char* ext;
    TSaveThreadClass want;
  };
  // The pairs sit on both sides of a version limit: 1535 and 1536 are 0x05FF and 0x0600, 511 and
  // 512 are 0x01FF and 0x0200, 767 and 768 are 0x02FF and 0x0300. An unknown model falls back to
  // Base. The last entries show that another extension overrules the model, and ".MAT" that its
  // case does not matter.
  const Case cases[] = {
      {0x6601, 1535, ".zuv", TSaveThreadClass::ZUV610},     {0x6601, 1536, ".zuv", TSaveThreadClass::ZUV610c},
      {0x6606, 0, ".zuvshock", TSaveThreadClass::ZUV710},   {0x6607, 0, ".zuv", TSaveThreadClass::ZUV710},
      {0x6615, 0, ".zuv", TSaveThreadClass::ZUV590c},       {0x6616, 0, ".zuv", TSaveThreadClass::ZUV58},
      {0x6617, 0, ".zuv", TSaveThreadClass::ZUV6x0W},       {0x6619, 0, ".zuv", TSaveThreadClass::ZUV620c},
      {0x661D, 511, ".zuv", TSaveThreadClass::ZUV64},       {0x661D, 512, ".zuv", TSaveThreadClass::ZUV64b},
      {0x661D, 767, ".zuv", TSaveThreadClass::ZUV64b},      {0x661D, 768, ".zuv", TSaveThreadClass::ZUV64c},
      {0x6621, 511, ".zuv", TSaveThreadClass::ZUV630WD},    {0x6621, 512, ".zuv", TSaveThreadClass::ZUV630WxD},
      {0x6626, 0, ".zuv", TSaveThreadClass::ZUV71},         {0x6628, 0, ".zuv", TSaveThreadClass::ZUV72},
      {0x1234, 0, ".zuv", TSaveThreadClass::Base},          {0x6601, 0, ".MAT", TSaveThreadClass::Matlab},
      {0x6601, 0, ".bin", TSaveThreadClass::Bin},           {0x6601, 0, ".bin2", TSaveThreadClass::Bin2},
      {0x6601, 0, ".zuvrec", TSaveThreadClass::ZuvRec},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveThreadClassForExtension(c.ext, c.cls, c.ver), c.want) << std::hex << c.cls << " " << c.ver;
}
