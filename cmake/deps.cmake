# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(yaml-cpp CONFIG REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_library(LIBB2_LIBRARY NAMES b2 REQUIRED)
find_path(LIBB2_INCLUDE_DIR NAMES blake2.h REQUIRED)
if(NOT TARGET zuv::b2)
  add_library(zuv::b2 UNKNOWN IMPORTED)
  set_target_properties(zuv::b2 PROPERTIES IMPORTED_LOCATION "${LIBB2_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBB2_INCLUDE_DIR}")
endif()
add_library(zuv::zip ALIAS PkgConfig::LIBZIP)
add_library(zuv::udev ALIAS PkgConfig::LIBUDEV)
add_library(zuv::pcre2 ALIAS PkgConfig::PCRE2)
add_library(zuv::httplib ALIAS PkgConfig::HTTPLIB)

if(ZUV_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZUV_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Qt 6 for the windows of Dovrane (the gui/ subfolders only; the
# toolkit-free libraries never link it).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test Pdf PdfWidgets)
# Dovrane reads the font configuration on a thread of its own at start-up
# (Qt reads it through the same library when it first draws text).
find_package(Fontconfig REQUIRED)
