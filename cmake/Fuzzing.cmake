# tundrel_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>): a fuzz target, a source file
# defining LLVMFuzzerTestOneInput, with its seed corpus in <dir> (kept in the tree).
#
# With -DTUNDREL_FUZZ=ON (clang only) the target is a libFuzzer binary; otherwise it links a small
# driver that feeds it each file named on its command line (folders are walked). Either way CTest
# runs the target once over its corpus (<name>_corpus), so every build replays the corpus; a
# fuzzing session is scripts/fuzz.sh.
option(TUNDREL_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(TUNDREL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TUNDREL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
if(TUNDREL_FUZZ)
  # Coverage for the code under test; the sanitizer runtime provides the hooks elsewhere.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
set(TUNDREL_FUZZ_DRIVER ${CMAKE_CURRENT_LIST_DIR}/fuzz_driver.cpp)

function(tundrel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "tundrel_add_fuzzer(${name}): CORPUS is required")
  endif()
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  if(TUNDREL_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(runs -runs=0)
  else()
    add_executable(${name} ${ARG_SOURCES} ${TUNDREL_FUZZ_DRIVER})
    set(runs)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY TUNDREL_FUZZ_TARGETS "${name}|${corpus}")
  if(CMAKE_TESTING_ENABLED OR TUNDREL_BUILD_TESTS OR CRATES_BUILD_TESTS)
    add_test(NAME ${name}_corpus COMMAND ${name} ${runs} ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz-corpus TIMEOUT 120)
  endif()
endfunction()
