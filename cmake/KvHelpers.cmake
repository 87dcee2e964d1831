# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(kv_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# The sources of a folder, so that adding a file needs no edit of a shared list.
function(kv_glob_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Precompiled headers: a target of many sources parses the standard library, Qt and the test
# framework once instead of once for each source. Building the header costs about two sources'
# time, so a target of few sources does without. Each target gets its own, compiled with its own
# flags (PIC or PIE, Qt modules, definitions). A source must still include what it uses:
# -DKV_PCH=OFF builds without them.
option(KV_PCH "Precompiled headers for targets of many sources" ON)
set(KV_PCH_MIN_SOURCES 8)
function(kv_precompile name header)
  get_target_property(srcs ${name} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH srcs n)
  if(KV_PCH AND n GREATER_EQUAL KV_PCH_MIN_SOURCES)
    target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  endif()
endfunction()

set(KV_TEST_HOME ${CMAKE_BINARY_DIR}/testhome)
file(MAKE_DIRECTORY ${KV_TEST_HOME}/share/Kovandor ${KV_TEST_HOME}/tmp)

# Every test gets this many seconds, so a hang fails fast and names its test.
set(KV_TEST_TIMEOUT 120)

# One GoogleTest program from every *.cpp of the current folder.
#   kv_add_gtest(NAME LIBS lib... [LONG filter SECONDS])
# LONG gives the tests that a gtest filter ("Suite.Test:Other.*") picks a longer time limit.
function(kv_add_gtest name)
  cmake_parse_arguments(A "" "" "LIBS;LONG" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${A_LIBS})
  target_compile_definitions(${name} PRIVATE KV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  kv_precompile(${name} kv_test_pch.h)
  if(KV_SANITIZE)
    # The test code itself is not optimised: its expanded assertions are costly to optimise with
    # the sanitizers' checks and run once; the libraries it tests keep -O1. The checks are all
    # still there (unoptimised code hides none).
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set(env
      "KV_TEST_ROOT=${KV_TEST_HOME}/tmp"
      "QT_QPA_PLATFORM=offscreen"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # ctest's ENVIRONMENT property loses all but the first variable through gtest_discover_tests,
  # so every test (and the discovery) runs under env instead, each in folders of its own.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                        "/usr/bin/env;${env};/bin/sh;${CMAKE_SOURCE_DIR}/tests/isolate.sh")
  if(A_LONG)
    list(GET A_LONG 0 filter)
    list(GET A_LONG 1 seconds)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${filter}"
                         PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
                         PROPERTIES TIMEOUT ${seconds})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT})
  endif()
endfunction()

# A library from every source of the current folder; nothing is made while the folder has none.
#   kv_library(NAME [QT] LIBS lib...)
function(kv_library name)
  cmake_parse_arguments(A "QT" "" "LIBS" ${ARGN})
  kv_glob_sources(srcs)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  kv_glob_sources(all)
  add_library(${name} SHARED ${all})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/Source ${CMAKE_SOURCE_DIR}
                             ${CMAKE_SOURCE_DIR}/outside)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC OFF)
  endif()
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  kv_precompile(${name} kv_common_pch.h)
endfunction()

# A test program only when the libraries it needs exist yet.
function(kv_add_gtest_if name)
  cmake_parse_arguments(A "" "" "LIBS;LONG" ${ARGN})
  foreach(lib ${A_LIBS})
    if(NOT TARGET ${lib} AND lib MATCHES "^kv")
      return()
    endif()
  endforeach()
  kv_glob_sources(srcs)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    kv_add_gtest(${name} LIBS ${A_LIBS} LONG ${A_LONG})
  endif()
endfunction()
