// A fixture whose registry, program folder and documents folder live in a
// fresh temporary folder, so a test starts from no stored settings.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "shell/settings/ubRegistry.h"

namespace zuv::shell {

class RegistrySandbox : public ::testing::Test {
 protected:
  explicit RegistrySandbox(const char* prefix) : FPrefix(prefix) {}
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / (FPrefix + ".XXXXXX")).string();
    dir = mkdtemp(tmpl.data());
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/Documents");
    RegistryContext = TRegistryContext{dir + "/config/zuv/registry.ini", dir + "/bin/dovrane", "1.05.03",
                                       dir + "/Documents"};
    ClearRegistrySettings();
    RegistryVersion = TRegistryVersion{};
  }
  void TearDown() override {
    RegistryContext = TRegistryContext{};
    std::filesystem::remove_all(dir);
  }
  std::string dir;

 private:
  std::string FPrefix;
};

}  // namespace zuv::shell
