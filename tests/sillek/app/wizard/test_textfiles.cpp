// The window's own text files: the directory list and the result file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sillek/app/wizard/uTextFiles.h"

using namespace sillek;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One logger with two recordings, as BuildRecordTreeRows lays them out.
std::vector<TTreeRow> Rows() {
  std::vector<TTreeRow> rows(4);
  rows[0].kind = TTreeRow::Logger;
  rows[0].Caption = "ZUV7";
  rows[1].kind = TTreeRow::SelectAll;
  rows[1].parent = 0;
  for (int i : {2, 3}) {
    rows[i].parent = 1;
    rows[i].time = "2024-08-2" + std::to_string(i);
    rows[i].pages = std::to_string(i * 10);
    rows[i].pos = std::to_string(i);
  }
  return rows;
}

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sillek-text.XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n.push_back(e.path().lexically_relative(dir).string());
    std::sort(n.begin(), n.end());
    return n;
  }
  fs::path dir;
};

}  // namespace

TEST_F(TextFiles, DirectoryListIsWrittenWholeIntoItsFolderOrNotAtAll) {
  std::string path;
  ASSERT_TRUE(SaveDirectoryListFile((dir / "out").string() + "/", Rows(), path));
  EXPECT_EQ(path, (dir / "out" / "directory list.txt").string());
  EXPECT_EQ(ReadAll(path), "ZUV7;2024-08-22;20;2\r\nZUV7;2024-08-23;30;3\r\n");
  // Written anew: the older list goes, nothing else stays beside it.
  ASSERT_TRUE(SaveDirectoryListFile((dir / "out").string(), {}, path));
  EXPECT_EQ(ReadAll(path), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"out", "out/directory list.txt"}));

  // A folder that cannot be made (a file stands in its place): refused,
  // with the path for the message, and nothing written anywhere.
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(SaveDirectoryListFile((dir / "file").string(), Rows(), path));
  EXPECT_EQ(path, (dir / "file" / "directory list.txt").string());
  EXPECT_EQ(ReadAll(dir / "file"), "x");
  EXPECT_EQ(Names(), (std::vector<std::string>{"file", "out", "out/directory list.txt"}));
}

TEST_F(TextFiles, DirectoryListGoesRoundATemporaryFilePlantedBesideIt) {
  // Another process lays a link where a fixed temporary name would be.
  fs::create_directories(dir / "out");
  std::ofstream(dir / "victim") << "keep";
  fs::create_symlink(dir / "victim", dir / "out" / "directory list.txt.tmp");
  std::string path;
  ASSERT_TRUE(SaveDirectoryListFile((dir / "out").string(), Rows(), path));
  EXPECT_EQ(ReadAll(dir / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadAll(path), "ZUV7;2024-08-22;20;2\r\nZUV7;2024-08-23;30;3\r\n");
}

TEST_F(TextFiles, ResultFileStartsWithItsFirstLineAndStaysClosedWhenItCannotBeMade) {
  const fs::path res = dir / "result.txt";
  std::ofstream(res) << "old contents";
  TResultFile f;
  ASSERT_TRUE(f.Open(res.string(), "ZUV 2024-08-22 10:00:00"));
  f.WriteLine("a.zuvrec");
  // Every line is on disk as soon as it is written.
  EXPECT_EQ(ReadAll(res), "ZUV 2024-08-22 10:00:00\r\na.zuvrec\r\n");
  f.Close();
  EXPECT_FALSE(f.IsOpen());

  TResultFile none;
  EXPECT_FALSE(none.Open((dir / "missing" / "r.txt").string(), "ZUV"));
  EXPECT_FALSE(none.IsOpen());
  none.WriteLine("lost");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}
