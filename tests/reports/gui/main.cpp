// The PDF tests own a QGuiApplication on the offscreen platform; time zone,
// language and number formats are fixed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/ucLanguage.h"

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  // The program's folders (documents, application data) inside a folder of the run.
  const std::string home = "/tmp/zuv_reports_test_" + std::to_string(::getpid());
  for (const char* v : {"XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::setenv(v, (home + "/" + v).c_str(), 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::filesystem::remove_all(home);
  return rc;
}
