# Run as: cmake -DZUV_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#               -DMAKE_PROGRAM=... -DCXX=... -P nothing_changed.cmake
#
# A project of three folders, as the real one is built: a library whose
# folder has no unit yet (its stub source is made while configuring), a
# library of globbed units, and a program that includes a header with a
# build time. Configured and built once, then configured and built again
# with the clock moved on: the second build must compile and link nothing.
# A changed input still rebuilds, with a new time.
set(src "${WORK_DIR}/src")
set(bin "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${src}/empty" "${src}/units" "${src}/app")

file(WRITE "${src}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(nothing_changed LANGUAGES CXX)
find_package(Threads REQUIRED)
include(\"${ZUV_SOURCE_DIR}/cmake/zuv.cmake\")
foreach(d empty units app)
  add_subdirectory(\${d})
endforeach()
")
file(WRITE "${src}/empty/CMakeLists.txt" "zuv_library(nc_empty)\n")
file(WRITE "${src}/units/CMakeLists.txt" "zuv_library(nc_units)\n")
file(WRITE "${src}/units/one.cpp" "int one() { return 1; }\n")
file(WRITE "${src}/app/CMakeLists.txt" "
zuv_stable_timestamp(NC_BUILD_TIME \"\${NC_KEY}\")
configure_file(stamp.h.in \"\${PROJECT_BINARY_DIR}/generated/stamp.h\" @ONLY)
add_executable(nc_app main.cpp)
target_include_directories(nc_app PRIVATE \"\${PROJECT_BINARY_DIR}/generated\")
target_link_libraries(nc_app PRIVATE nc_units nc_empty)
")
file(WRITE "${src}/app/stamp.h.in" "#define NC_BUILD_TIME \"@NC_BUILD_TIME@\"\n")
file(WRITE "${src}/app/main.cpp" "#include \"stamp.h\"\nint one();\nint main() { return one() - 1 + (NC_BUILD_TIME[0] == 0); }\n")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(configure key epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  step("configuring" "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${GENERATOR}"
       "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DNC_KEY=${key}")
endfunction()
function(build)
  step("building" "${CMAKE_COMMAND}" --build "${bin}")
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(expect_time want)
  file(READ "${bin}/generated/stamp.h" h)
  if(NOT h MATCHES "\"${want}\"")
    message(FATAL_ERROR "the build time should be ${want}: ${h}")
  endif()
endfunction()

configure(first 1000000000)
build()
expect_time("2001-09-09T01:46:40Z")

# Nothing changed, only the clock.
configure(first 1000000100)
build()
if(out MATCHES "Building|Linking|Generating")
  message(FATAL_ERROR "a build with nothing changed did work:\n${out}")
endif()
if(GENERATOR STREQUAL "Ninja" AND NOT out MATCHES "no work to do")
  message(FATAL_ERROR "a build with nothing changed did work:\n${out}")
endif()
expect_time("2001-09-09T01:46:40Z")

# A changed value is a new build time, and the program is built again.
configure(second 1000000200)
build()
if(NOT out MATCHES "Linking CXX executable [^\n]*nc_app")
  message(FATAL_ERROR "a changed build value did not rebuild the program:\n${out}")
endif()
expect_time("2001-09-09T01:50:00Z")
file(REMOVE_RECURSE "${WORK_DIR}")
