# vellomark_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with ctest.
# A name containing "window" marks tests that open real windows (label "window").
function(vellomark_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vellomark_warnings(${name})
  # One variable per property: a list value would be split by the discovery script.
  set(_properties
    ENVIRONMENT "VELLOMARK_TEST_BIN=${CMAKE_BINARY_DIR}/bin"
    ENVIRONMENT_MODIFICATION "VELLOMARK_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
  if(name MATCHES "window")
    # Windows share one X display: one such test at a time, so none sees another's window.
    list(APPEND _properties LABELS window RESOURCE_LOCK x-display)
  else()
    list(APPEND _properties LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_properties})
endfunction()
