// The PDF tests own a QGuiApplication on the offscreen platform; time zone,
// language and number formats are fixed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>

#include "core/ucLanguage.h"

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
