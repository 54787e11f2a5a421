#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"

namespace fs = std::filesystem;

namespace {

TEST(SingleInstance, OneOwnerPerNameAndRaiseRequests) {
  const std::string dir = fs::temp_directory_path() / ("zuv-si-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    zuv::TSingleInstance first("My App ", dir);
    ASSERT_TRUE(first.Owned());
    zuv::TSingleInstance second("My App ", dir);
    EXPECT_FALSE(second.Owned());
    zuv::TSingleInstance other("Other", dir);
    EXPECT_TRUE(other.Owned());
    EXPECT_FALSE(second.RequestRaise());  // nobody listens yet

    std::atomic<int> raised{0};
    first.ListenForRaise([&] { raised++; });
    EXPECT_TRUE(second.RequestRaise());
    for (int i = 0; i < 200 && raised == 0; ++i) ::usleep(5000);
    EXPECT_EQ(raised.load(), 1);
  }
  // Released with its owner.
  zuv::TSingleInstance again("My App ", dir);
  EXPECT_TRUE(again.Owned());
  fs::remove_all(dir);
}

TEST(SingleInstance, NamesCannotLeaveTheFolder) {
  EXPECT_EQ(zuv::RuntimeFileName("../x/y z"), ".._x_y_z");
  EXPECT_EQ(zuv::RuntimeFileName(".."), "_..");
  EXPECT_EQ(zuv::RuntimeFileName(""), "_");
}

TEST(FileVersion, OwnProgramCarriesItsMarker) {
  const auto v = zuv::ReadFileVersion(zuv::OwnProgramFile());
  EXPECT_EQ(std::string(zuv::OwnVersionMarker()),
            "ZUV-FILE-VERSION:" + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                "." + std::to_string(v[3]));
}

}  // namespace
