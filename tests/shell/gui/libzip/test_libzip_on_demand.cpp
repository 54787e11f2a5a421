// libzip is loaded by the first zip call, and every forwarded function
// reaches the library: a container is written, read back and its errors
// reported as libzip's own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ZipOpen.h"

namespace {

// Follows libzip from absent to loaded, using the dynamic loader's own view. With RTLD_NOLOAD,
// dlopen gives a handle only for a library already in the process, and dlclose returns the
// reference this takes. The test therefore has to start before anything else in the process has
// made a zip call.
bool LibzipLoaded() {
  void* h = ::dlopen("libzip.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) ::dlclose(h);
  return h != nullptr;
}

TEST(LibzipOnDemand, LoadsAtTheFirstCallAndRoundTripsAContainer) {
  ASSERT_FALSE(LibzipLoaded()) << "the test program names libzip itself";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("libzip_on_demand_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.zip").string();

  int err = 0;
  zip_t* z = zuv::platform::ZipOpen(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr) << err;
  EXPECT_TRUE(LibzipLoaded());
  // libzip does not copy the buffer and reads it only in zip_close, so it must live until then.
  // The size leaves out the terminator: 13 bytes.
  static const char kText[] = "logged values";
  zip_source_t* src = zip_source_buffer_create(kText, sizeof kText - 1, 0, nullptr);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(zip_file_add(z, "data.bin", src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
  // Writes the container and frees z, which is then reused.
  ASSERT_EQ(zip_close(z), 0);

  z = zuv::platform::ZipOpen(file.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr) << err;
  ASSERT_EQ(zip_get_num_entries(z, 0), 1);
  EXPECT_STREQ(zip_get_name(z, 0, 0), "data.bin");
  zip_stat_t st;
  zip_stat_init(&st);
  ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
  EXPECT_EQ(st.size, sizeof kText - 1);
  zip_file_t* f = zip_fopen_index(z, 0, 0);
  ASSERT_NE(f, nullptr);
  // Zero-filled, so the 13 bytes read end in a terminator.
  char buf[64] = {};
  EXPECT_EQ(zip_fread(f, buf, sizeof buf), static_cast<zip_int64_t>(sizeof kText - 1));
  EXPECT_STREQ(buf, kText);
  EXPECT_EQ(zip_fclose(f), 0);
  EXPECT_EQ(zip_fopen_index(z, 5, 0), nullptr);
  // The error is kept in z, so it must be read before zip_discard frees it.
  EXPECT_EQ(std::string(zip_strerror(z)), "Invalid argument");
  zip_discard(z);

  // Not a zip file: the error comes back through the error functions.
  const std::string junk = (dir / "junk.zip").string();
  { FILE* j = std::fopen(junk.c_str(), "wb"); std::fputs("no zip here", j); std::fclose(j); }
  EXPECT_EQ(zuv::platform::ZipOpen(junk.c_str(), ZIP_RDONLY, &err), nullptr);
  zip_error_t e;
  // A failed open leaves no archive to ask, only the code in err.
  zip_error_init_with_code(&e, err);
  EXPECT_EQ(std::string(zip_error_strerror(&e)), "Not a zip archive");
  zip_error_fini(&e);

  // The argument list is variable and ends at -1, so forwarding must pass on all of it.
  EXPECT_EQ(zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, -1),
            ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN) | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_READ) |
                ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_CLOSE));
  fs::remove_all(dir);
}

}  // namespace
