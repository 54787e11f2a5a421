/*
 * Records values through a controller's file writer and reads the finished files back to check
 * their names, labels and channel order. A recording runs from StartSave through AddChannel and
 * SaveValue to FinishSave, which reports the file in the controller's list, or to AbortSave, which
 * discards it. The fixture supplies a temporary folder and a small controller whose serial number
 * and names end up in the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "core/ubFileWriter.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

// The least a controller needs here: messages are dropped, the two names are fixed so that labels
// can be checked, and the class reference selects the plain TFileWriter.
class WriterController : public TBaseController {
 public:
  WriterController() : TBaseController(false) {}
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  std::string getDeviceName() const override { return "Lab 1"; }
  std::string getDisplayName() const override { return "ZUV610"; }
  TFileWriterRef getREF_FileWriter() const override { return TFileWriterRef::of<TFileWriter>(); }
};

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuv-writer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    controller_ = CreateObject<WriterController>();
    controller_->ZUV()->SN = 12345;
    // Borrowed from the controller, so it is usable only while controller_ lives.
    writer_ = dynamic_cast<TFileWriter*>(controller_->FileWriter());
    ASSERT_NE(writer_, nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recording starting 2019-01-31 14:05:01 UTC: channel 1 labelled,
  // channel 7 not.
  void Record(int values) {
    const std::int64_t t0 = DateTimeToNanoseconds(EncodeDateTime(2019, 1, 31, 14, 5, 1));
    writer_->StartSave(dir_);
    writer_->AddChannel(1, "Temperature", "°C");
    // A second AddChannel for the same channel changes nothing: the label stays Temperature. Only
    // UpdateChannel replaces it.
    writer_->AddChannel(1, "ignored", "K");
    for (int i = 0; i < values; ++i) {
      // Channel 7 is saved before channel 1 and never added, which fixes the channel order and
      // gives one channel without a label.
      writer_->SaveValue(7, t0 + i * 1'000'000'000LL, static_cast<float>(-i));
      writer_->SaveValue(1, t0 + i * 1'000'000'000LL, static_cast<float>(i));
    }
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // A directory is listed in no fixed order, so names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::unique_ptr<WriterController> controller_;
  TFileWriter* writer_ = nullptr;
};

TEST_F(FileWriter, NamesLabelsAndReportsEachRecording) {
  Record(3);
  writer_->FinishSave();
  // The same start time gives the same file name, so the second recording gets _1.
  Record(3);
  writer_->FinishSave();
  EXPECT_EQ(Files(), (std::vector<std::string>{"SN12345_20190131_140501.zuvrec", "SN12345_20190131_140501_1.zuvrec"}));
  ASSERT_EQ(controller_->ReadoutFileList().size(), 2u);
  EXPECT_EQ(controller_->ReadoutFileList()[1], dir_ + "/SN12345_20190131_140501_1.zuvrec");

  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(controller_->ReadoutFileList()[0]));
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), 2u);
  // Folders follow the order of the first values: channel 7 came first.
  TZuvZipChannel* unlabelled = r.Channel(0);
  // Without a label the name is made from the channel number, and unit and serial number stay
  // empty.
  EXPECT_EQ(unlabelled->GetName(), "CH7");
  EXPECT_EQ(unlabelled->GetUnit(), "");
  EXPECT_EQ(unlabelled->GetZuvSN(), "");
  TZuvZipChannel* labelled = r.Channel(1);
  EXPECT_EQ(labelled->GetName(), "Temperature");
  EXPECT_EQ(labelled->GetUnit(), "°C");
  // Device name and model come from the controller, not from AddChannel.
  EXPECT_EQ(labelled->GetZuvName(), "Lab 1");
  EXPECT_EQ(labelled->GetZuvModel(), "ZUV610");
  EXPECT_EQ(labelled->GetZuvSN(), "12345");

  // UpdateChannel replaces a label.
  Record(1);
  // Called after the value was saved but before FinishSave, and still in time to change the label
  // in the file.
  writer_->UpdateChannel(1, "Humidity", "%");
  writer_->FinishSave();
  ASSERT_TRUE(r.OpenFile(controller_->ReadoutFileList()[2]));
  r.ReadChannels();
  // Index 1 is channel 1, since channel 7 again delivered the first value.
  EXPECT_EQ(r.Channel(1)->GetName(), "Humidity");
}

TEST_F(FileWriter, AnAbortedRecordingLeavesNoFile) {
  Record(2);
  writer_->FinishSave();
  Record(20'000);
  EXPECT_TRUE(writer_->IsOpened());
  // Discards the recording under way; the file finished before it and its list entry stay.
  writer_->AbortSave();
  EXPECT_EQ(Files(), std::vector<std::string>{"SN12345_20190131_140501.zuvrec"});
  EXPECT_EQ(controller_->ReadoutFileList().size(), 1u);

  // No values: no file and no report.
  writer_->StartSave(dir_);
  writer_->AddChannel(1, "x", "y");
  writer_->FinishSave();
  EXPECT_EQ(controller_->ReadoutFileList().size(), 1u);

  // A folder that cannot take the file: the error passes on, nothing stays.
  writer_->StartSave(dir_ + "/missing");
  // StartSave accepts the missing folder. The file is opened with the first value, whose time
  // gives the name, so the error appears here.
  EXPECT_THROW(writer_->SaveValue(1, 0, 1.0f), EZuv);
  // Aborting after the failed open is allowed and leaves the earlier file as the only one.
  writer_->AbortSave();
  EXPECT_EQ(Files().size(), 1u);
}

}  // namespace
}  // namespace zuv
