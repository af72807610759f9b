# vellomark_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with ctest.
# A name containing "window" marks tests that open real windows (label "window").
function(vellomark_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vellomark_warnings(${name})
  set(_label unit)
  set(_lock none)
  if(name MATCHES "window")
    # Windows share one X display: one such test at a time, so none sees another's window.
    set(_label window)
    set(_lock x-display)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    # One variable per property: a list value would be split by the discovery script.
    PROPERTIES ENVIRONMENT "VELLOMARK_TEST_BIN=${CMAKE_BINARY_DIR}/bin"
               ENVIRONMENT_MODIFICATION "VELLOMARK_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
               LABELS ${_label}
               RESOURCE_LOCK ${_lock})
endfunction()
