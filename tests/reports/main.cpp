// Fixed time zone, language and number formats for every report test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/ucLanguage.h"

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
