# dorvane_subsystem(NAME): the static library of one folder under src/ from its .cpp files,
# and, beside it, the unit-test executable of its *_test.cpp files.
function(dorvane_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  add_library(dorvane_${name} STATIC ${sources})
  target_include_directories(dorvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  dorvane_warnings(dorvane_${name})
  if(DORVANE_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE dorvane_core GTest::gtest GTest::gtest_main)
    dorvane_warnings(${name}_test)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS unit)
  endif()
endfunction()
