# SPDX-License-Identifier: GPL-2.0-or-later
# dorvane_library(NAME DEPENDS FOLDER...): the static library dorvane_NAME of one folder under
# src/ from its .cpp files, linking exactly the libraries of the folders its sources include
# (tools/check_layers holds the list to the includes), and, beside it, the unit-test executable
# NAME_test of its *_test.cpp files, which links the folder's library and the test support.
function(dorvane_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  add_library(dorvane_${name} STATIC ${sources})
  target_include_directories(dorvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dependency IN LISTS arg_DEPENDS)
    target_link_libraries(dorvane_${name} PUBLIC dorvane_${dependency})
  endforeach()
  dorvane_warnings(dorvane_${name})
  if(DORVANE_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE dorvane_${name} dorvane_testsupport GTest::gtest
                                               GTest::gtest_main)
    dorvane_warnings(${name}_test)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS unit)
  endif()
endfunction()
