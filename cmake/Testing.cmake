# A hang of one test case ends it after this many seconds; the bounded waits of the shared test
# support (60 s) give up first and print what they waited for. The sanitizers run the code several
# times slower: the slowest cases take 2 minutes under ThreadSanitizer on a loaded machine.
set(TUNDREL_TEST_TIMEOUT 120)
if(TUNDREL_SANITIZE OR TUNDREL_TSAN)
  set(TUNDREL_TEST_TIMEOUT 360)
endif()

# tundrel_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT <s>] [PROPERTIES <name> <value>...]):
# one GoogleTest executable, its cases run by CTest (label unit unless PROPERTIES name another),
# each under TIMEOUT (TUNDREL_TEST_TIMEOUT). Links the shared test support (temporary folders,
# command runner, log capture) and gmock. The CTest names are GoogleTest's own (a parameterised
# case ends in its generated name, never in a printed parameter value, which can hold addresses).
function(tundrel_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${TUNDREL_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tundrel_test_support tundrel_test_logging GTest::gtest_main GTest::gmock ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS unit ${ARG_PROPERTIES})
endfunction()

# _tundrel_include_folders(<out> <target>...): the public include folders of the targets (and of
# what they link publicly), "|" between folders, as a generator expression.
function(_tundrel_include_folders out)
  set(includes)
  foreach(lib IN LISTS ARGN)
    list(APPEND includes "$<JOIN:$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>,|>")
  endforeach()
  list(JOIN includes "|" includes)
  set(${out} "${includes}" PARENT_SCOPE)
endfunction()

# tundrel_add_discard_check(<name> SOURCE <file> LIBS <targets>): compiles the file (never links
# it) with the public include folders of the targets and passes when each line marked
# "// discarded" draws exactly one warning about a dropped [[nodiscard]] result
# (cmake/CheckDiscardedResults.cmake).
function(tundrel_add_discard_check name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(NOT ARG_LIBS)
    message(FATAL_ERROR "tundrel_add_discard_check(${name}): LIBS names the libraries whose headers it includes")
  endif()
  _tundrel_include_folders(includes ${ARG_LIBS})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE}
            "-DINCLUDES=${includes}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckDiscardedResults.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TUNDREL_TEST_TIMEOUT} LABELS unit)
endfunction()

# tundrel_add_header_check(<name> HEADER <dir/X.h> LIBS <targets> EXPECT visible|hidden): compiles
# a file that includes the header with the public include folders of the targets, and passes when
# it compiles (visible) or when the compiler cannot find the header (hidden)
# (cmake/CheckHeaderVisibility.cmake).
function(tundrel_add_header_check name)
  cmake_parse_arguments(ARG "" "HEADER;EXPECT" "LIBS" ${ARGN})
  _tundrel_include_folders(includes ${ARG_LIBS})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DHEADER=${ARG_HEADER} "-DINCLUDES=${includes}"
            -DEXPECT=${ARG_EXPECT} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckHeaderVisibility.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TUNDREL_TEST_TIMEOUT} LABELS unit)
endfunction()

