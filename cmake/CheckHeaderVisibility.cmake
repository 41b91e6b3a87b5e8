# Compiles a file holding only `#include "HEADER"` (syntax only) against the include folders
# INCLUDES ("|" between folders). EXPECT visible passes when it compiles; EXPECT hidden passes
# when the compiler does not find the header, and fails on any other outcome.
#   cmake -DCXX=<compiler> -DHEADER=<dir/X.h> -DINCLUDES=<dir>|<dir> -DEXPECT=visible|hidden
#         -DWORK=<folder> -P CheckHeaderVisibility.cmake
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" folders "${INCLUDES}")
set(flags)
foreach(folder IN LISTS folders)
  list(APPEND flags -I${folder})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CXX} -std=c++20 -fsyntax-only ${flags} ${WORK}/probe.cpp
  RESULT_VARIABLE status ERROR_VARIABLE diagnostics OUTPUT_VARIABLE diagnostics)
string(FIND "${diagnostics}" "${HEADER}" named)
string(REGEX MATCH "No such file or directory|file not found" missing "${diagnostics}")
if(EXPECT STREQUAL "visible")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile with ${INCLUDES}:\n${diagnostics}")
  endif()
elseif(EXPECT STREQUAL "hidden")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} is reachable through ${INCLUDES}")
  endif()
  if(named EQUAL -1 OR NOT missing)
    message(FATAL_ERROR "${HEADER} failed for another reason than being out of reach:\n${diagnostics}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be visible or hidden, not '${EXPECT}'")
endif()
