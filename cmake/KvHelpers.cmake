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

set(KV_TEST_HOME ${CMAKE_BINARY_DIR}/testhome)
file(MAKE_DIRECTORY ${KV_TEST_HOME}/share/Kovandor ${KV_TEST_HOME}/tmp)

# One GoogleTest program from every *.cpp of the current folder.
#   kv_add_gtest(NAME LIBS lib...)
function(kv_add_gtest name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${A_LIBS})
  target_compile_definitions(${name} PRIVATE KV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(env
      "XDG_DATA_HOME=${KV_TEST_HOME}/share"
      "HOME=${KV_TEST_HOME}"
      "TMPDIR=${KV_TEST_HOME}/tmp"
      "QT_QPA_PLATFORM=offscreen"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
