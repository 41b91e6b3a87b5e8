# Build step: turns the credited libraries (a file of name|url|file lines) into a manifest, one
# line per library:
#   name <TAB> version <TAB> source address <TAB> copyright file
# Each library is named by a file that this build really uses of it (a linked or loaded library,
# a compiled source or header); the Debian package owning that file gives the version
# (dpkg-query) and the licence text (/usr/share/doc/<package>/copyright).
#
#   cmake -DENTRIES=<entries file> -DOUTPUT=<manifest> -P GatherCredits.cmake
cmake_minimum_required(VERSION 3.25)

function(owning_package file out)
  get_filename_component(real "${file}" REALPATH)
  # With a merged /usr a package may list the file under /lib or /usr/lib.
  set(candidates "${real}" "${file}")
  if(real MATCHES "^/usr(/.*)$")
    list(APPEND candidates "${CMAKE_MATCH_1}")
  endif()
  foreach(candidate IN LISTS candidates)
    execute_process(COMMAND dpkg-query -S "${candidate}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No Debian package owns ${file}; its credits cannot be gathered")
endfunction()

file(STRINGS "${ENTRIES}" entries)
set(lines "")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "Credits entry '${entry}' is not name|url|file")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 url)
  list(GET fields 2 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Credits entry ${name}: ${file} does not exist")
  endif()
  owning_package("${file}" package)
  execute_process(COMMAND dpkg-query -W -f=\${Version} "${package}"
                  OUTPUT_VARIABLE version RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(failed OR version STREQUAL "" OR NOT EXISTS "${copyright}")
    message(FATAL_ERROR "Credits entry ${name}: package ${package} has no version or no ${copyright}")
  endif()
  string(APPEND lines "${name}\t${version}\t${url}\t${copyright}\n")
endforeach()

file(WRITE "${OUTPUT}.new" "${lines}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
