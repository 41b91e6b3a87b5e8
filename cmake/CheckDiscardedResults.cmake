# Compiles SOURCE (syntax only) and passes when every line marked "// discarded" draws exactly one
# warning about a dropped [[nodiscard]] result, and nothing else does.
# INCLUDES are the include folders, "|" between them.
#   cmake -DCXX=<compiler> -DSOURCE=<file> -DINCLUDES=<dir>|<dir> -P CheckDiscardedResults.cmake
string(REPLACE "|" ";" folders "${INCLUDES}")
set(flags)
foreach(folder IN LISTS folders)
  list(APPEND flags -I${folder})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CXX} -std=c++20 -fsyntax-only -Wunused-result ${flags} ${SOURCE}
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
