# tundrel_add_test(<name> SOURCES ... [LIBS ...]): one GoogleTest executable, its cases run by CTest.
# Links the shared test support (temporary folders, command runner, log capture) and gmock.
function(tundrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tundrel_test_support tundrel_test_logging GTest::gtest_main GTest::gmock ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
