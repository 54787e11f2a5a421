#include "platform/ZipOpen.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In a fresh process, 16 threads open their first archives for writing at
// the same moment. Returns how many opens were refused.
int FirstOpensAtOnce(const fs::path& dir) {
  std::atomic<bool> go{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      const std::string path = (dir / ("a" + std::to_string(i) + ".zip")).string();
      while (!go.load()) {
      }
      int error = 0;
      if (zip_t* za = zuv::platform::ZipOpen(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error))
        zip_discard(za);
      else
        ++refused;
    });
  go = true;
  for (auto& t : threads) t.join();
  return refused.load();
}

TEST(ZipOpen, FirstOpensForWritingOnSeveralThreadsAreNotRefused) {
  // libzip's own zip_open refuses about one process in fifty here; each
  // process is a first open, so the race is run in many of them.
  const fs::path dir = fs::temp_directory_path() / ("zipopen." + std::to_string(::getpid()));
  fs::create_directories(dir);
  int failedProcesses = 0;
  for (int k = 0; k < 300; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(FirstOpensAtOnce(dir) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedProcesses;
  }
  fs::remove_all(dir);
  EXPECT_EQ(failedProcesses, 0);
}

TEST(ZipOpen, OpensAndRefusesAsLibzipDoes) {
  const fs::path dir = fs::temp_directory_path() / ("zipopen1." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a.zip").string();
  int error = 0;
  EXPECT_EQ(zuv::platform::ZipOpen(path.c_str(), ZIP_RDONLY, &error), nullptr);
  EXPECT_EQ(error, ZIP_ER_NOENT);
  zip_t* za = zuv::platform::ZipOpen(path.c_str(), ZIP_CREATE, &error);
  ASSERT_NE(za, nullptr);
  zip_source_t* text = zip_source_buffer(za, "x", 1, 0);
  ASSERT_GE(zip_file_add(za, "x.txt", text, 0), 0);
  ASSERT_EQ(zip_close(za), 0);
  za = zuv::platform::ZipOpen(path.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(za, nullptr);
  EXPECT_EQ(zip_get_num_entries(za, 0), 1);
  zip_discard(za);
  fs::remove_all(dir);
}

}  // namespace
