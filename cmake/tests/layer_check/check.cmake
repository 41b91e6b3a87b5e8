# Configures the fixture project beside this file in WORK/CASE and checks the outcome:
#   refused    (two links up a layer) fails, naming both offenders with their layers
#   unlayered  (a library made by add_library alone) fails, naming it
#   passes     (no such link) configures
#   cmake -DCASE=<case> -DWORK=<folder> -DGENERATOR=<generator> -P check.cmake
set(build ${WORK}/${CASE})
file(REMOVE_RECURSE ${build})
set(options)
set(expected)
if(CASE STREQUAL "refused")
  set(options -DLAYER_CHECK_UP_LINKS=ON)
  set(expected "fixture_foundation \\(foundation\\) links fixture_net \\(net\\)"
               "fixture_models \\(models\\) links fixture_application \\(application\\)")
elseif(CASE STREQUAL "unlayered")
  set(options -DLAYER_CHECK_UNLAYERED=ON)
  set(expected "fixture_unlayered is not made by tundrel_add_library")
elseif(NOT CASE STREQUAL "passes")
  message(FATAL_ERROR "CASE must be refused, unlayered or passes, not '${CASE}'")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${build} -G ${GENERATOR} ${options}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(CASE STREQUAL "passes")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The fixture without an up-link failed to configure:\n${output}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "The fixture (${CASE}) configured:\n${output}")
endif()
# CMake wraps long messages; the names are matched with the line breaks taken out.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
foreach(pattern IN LISTS expected)
  if(NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "The failed configure does not say '${pattern}':\n${output}")
  endif()
endforeach()
