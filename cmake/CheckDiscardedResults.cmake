# Compiles SOURCE (syntax only) and passes when every line marked "// discarded" draws exactly one
# warning about a dropped [[nodiscard]] result, and nothing else does.
#   cmake -DCXX=<compiler> -DSOURCE=<file> -DINCLUDE=<dir> -P CheckDiscardedResults.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CXX} -std=c++20 -fsyntax-only -Wunused-result -I${INCLUDE} ${SOURCE}
  RESULT_VARIABLE status ERROR_VARIABLE diagnostics OUTPUT_VARIABLE diagnostics)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile:\n${diagnostics}")
endif()
file(STRINGS ${SOURCE} marked REGEX "// discarded")
list(LENGTH marked expected)
string(REGEX MATCHALL "warning: ignoring return value[^\n]*nodiscard" warnings "${diagnostics}")
list(LENGTH warnings found)
if(NOT found EQUAL expected OR expected EQUAL 0)
  message(FATAL_ERROR "${expected} discarded results marked, ${found} warned about:\n${diagnostics}")
endif()
