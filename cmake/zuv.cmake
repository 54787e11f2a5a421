# Files made while configuring are written only when their content changes:
# `make build` configures every time, and a file rewritten with the same
# content would still recompile and relink whatever uses it.

# zuv_write_if_changed(<file> <content>)
#   Writes <file> (through a temporary beside it) unless it already holds
#   exactly <content>.
function(zuv_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}.tmp" "${content}")
  file(RENAME "${file}.tmp" "${file}")
endfunction()

# zuv_stable_timestamp(<var> <key>)
#   <var> := the UTC time (RFC 3339) of the configure run at which <key>
#   last changed. A build stamp taken this way stays put while the values it
#   describes (revision, changed files, tool chain) stay put, so the file it
#   goes into is not rewritten by every configure. Honours SOURCE_DATE_EPOCH.
function(zuv_stable_timestamp var key)
  # The key may span lines (a list of files); the cache keeps its hash.
  string(SHA256 hash "${key}")
  if(NOT DEFINED CACHE{_zuv_stamp_${var}} OR NOT "$CACHE{_zuv_stamp_key_${var}}" STREQUAL hash)
    string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
    set(_zuv_stamp_${var} "${now}" CACHE INTERNAL "")
    set(_zuv_stamp_key_${var} "${hash}" CACHE INTERNAL "")
  endif()
  set(${var} "$CACHE{_zuv_stamp_${var}}" PARENT_SCOPE)
endfunction()

# zuv_library(<target> [SOURCES <file>...] [LIBS <dep>...] [PRIVATE <dep>...])
#   A library of all *.cpp files in the current folder (not its subfolders).
#   Includes are written from the repository root: #include "core/ubZUV.h".
#   LIBS are what the folder's headers include (its users get them too);
#   PRIVATE what only its units use.
function(zuv_library name)
  cmake_parse_arguments(A "" "" "LIBS;PRIVATE;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT srcs)
    # A folder whose first unit has not been written yet still gives a target.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    zuv_write_if_changed("${stub}" "// no units yet\n")
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${A_LIBS} Threads::Threads)
  if(A_PRIVATE)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE})
  endif()
endfunction()

# zuv_test(<target> [SOURCES <file>...] [LIBS <dep>...])
#   A GoogleTest program (all *.cpp of the folder unless SOURCES is given),
#   registered with CTest test by test.
function(zuv_test name)
  if(NOT ZUV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZUV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZUV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# zuv_fuzz(<name> SOURCES <file>... LIBS <dep>...)
#   A libFuzzer target named fuzz_<name>; .ci/run runs each for a bounded time.
function(zuv_fuzz name)
  if(NOT ZUV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzzers")
endfunction()

# zuv_bench(<name> SOURCES <file>... LIBS <dep>...)
#   A benchmark program named bench_<name>; `make bench` runs each.
function(zuv_bench name)
  if(NOT ZUV_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_include_directories(bench_${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(bench_${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
endfunction()

# zuv_write_target_graph(<file> <folder>...)
#   One line per target of the folders, tab-separated: name, type, folder
#   (from the repository root), what it links (LINK_LIBRARIES) and what its
#   users link through it (INTERFACE_LINK_LIBRARIES), each ';'-separated.
#   The floors test reads it.
function(zuv_write_target_graph file)
  set(out "")
  foreach(d IN LISTS ARGN)
    get_property(targets DIRECTORY "${d}" PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${d}")
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      get_target_property(links ${t} LINK_LIBRARIES)
      get_target_property(users ${t} INTERFACE_LINK_LIBRARIES)
      if(NOT links)
        set(links "")
      endif()
      if(NOT users)
        set(users "")
      endif()
      string(APPEND out "${t}\t${type}\t${rel}\t${links}\t${users}\n")
    endforeach()
  endforeach()
  zuv_write_if_changed("${file}" "${out}")
endfunction()
