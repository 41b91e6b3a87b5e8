# tundrel_add_library: every library of the tree, with its layer. At the end of the configure each
# library's links are checked against the layers (tundrel_check_layers), and every library of the
# tree must have been made here.
include_guard(GLOBAL)

# The layers, lowest first. A library may link its own layer and those below it.
set(TUNDREL_LAYERS models foundation net services update application clients test)

# Headers reach their users through symlink forests in the build tree, never through the source
# folders: public/<name>/ holds the public headers of one library, internal/<name>/ its internal
# headers. So a library sees the headers of what it links (and of what that links publicly) only.
# Each configure run makes them anew (stale links go), so a new header needs one.
set(TUNDREL_PUBLIC_INCLUDE ${CMAKE_BINARY_DIR}/public)
set(TUNDREL_INTERNAL_INCLUDE ${CMAKE_BINARY_DIR}/internal)
# include/ held every public header of the foundation in earlier builds.
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/include ${TUNDREL_PUBLIC_INCLUDE} ${TUNDREL_INTERNAL_INCLUDE})

# _tundrel_link_header(<header> <root> <forest>): <forest>/<header relative to root> -> <header>.
function(_tundrel_link_header header root forest)
  file(RELATIVE_PATH relative ${root} ${header})
  if(relative MATCHES "^\\.\\./")
    message(FATAL_ERROR "${header} lies outside the header root ${root}")
  endif()
  get_filename_component(folder ${forest}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(REMOVE ${forest}/${relative})
  file(CREATE_LINK ${header} ${forest}/${relative} SYMBOLIC)
endfunction()

# _tundrel_module_headers(<out> <folder>): the .h files of a module: its folder and subfolders,
# except tests/, fuzz/, test_support/ and subfolders that are modules of their own.
function(_tundrel_module_headers out folder)
  file(GLOB headers LIST_DIRECTORIES false ${folder}/*.h)
  file(GLOB entries LIST_DIRECTORIES true ${folder}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(leaf ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT leaf MATCHES "^(tests|fuzz|test_support)$"
       AND NOT EXISTS ${entry}/CMakeLists.txt)
      _tundrel_module_headers(nested ${entry})
      list(APPEND headers ${nested})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# _tundrel_existing_headers(<out> <library> <header>...): the headers as absolute paths; a missing
# one fails the configure.
function(_tundrel_existing_headers out library)
  set(headers)
  foreach(header IN LISTS ARGN)
    get_filename_component(header ${header} ABSOLUTE)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "tundrel_add_library(${library}): header ${header} does not exist")
    endif()
    list(APPEND headers ${header})
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# tundrel_add_library(<name> LAYER <layer> [STATIC|SHARED|MODULE|OBJECT|INTERFACE] [SOURCES ...]
#                     [DEPS ...] [PRIVATE_DEPS ...] [HEADER_ROOT <dir>] [HEADERS ...]
#                     [INTERNAL_HEADERS ...]):
# a library (static unless named otherwise) of layer <layer>, linking DEPS publicly and
# PRIVATE_DEPS privately. Its users see its public forest public/<name>/: every header of the
# calling folder (or the HEADERS alone, for a folder of several libraries; none when HEADERS is
# followed by no file) not named in INTERNAL_HEADERS, at its path below HEADER_ROOT (in the common
# foundation by default TUNDREL_COMMON_SRC). The library alone also sees its internal headers,
# and so does whatever links <name>_internal (its white-box tests and fuzz targets).
function(tundrel_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE;OBJECT;INTERFACE" "LAYER;HEADER_ROOT"
                        "SOURCES;DEPS;PRIVATE_DEPS;HEADERS;INTERNAL_HEADERS" ${ARGN})
  if(NOT ARG_LAYER IN_LIST TUNDREL_LAYERS)
    message(FATAL_ERROR "tundrel_add_library(${name}): LAYER must be one of: ${TUNDREL_LAYERS}")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tundrel_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(type STATIC)
  foreach(kind SHARED MODULE OBJECT INTERFACE)
    if(ARG_${kind})
      set(type ${kind})
    endif()
  endforeach()

  if(ARG_HEADER_ROOT)
    get_filename_component(root ${ARG_HEADER_ROOT} ABSOLUTE)
  elseif(DEFINED TUNDREL_COMMON_SRC)
    set(root ${TUNDREL_COMMON_SRC})
  else()
    message(FATAL_ERROR "tundrel_add_library(${name}): HEADER_ROOT is needed outside the foundation")
  endif()
  set(public ${TUNDREL_PUBLIC_INCLUDE}/${name})
  file(MAKE_DIRECTORY ${public})
  set(private ${TUNDREL_INTERNAL_INCLUDE}/${name})

  # Libraries of one folder share its headers: what any of them keeps internal stays off the
  # public forest.
  _tundrel_existing_headers(own_internal ${name} ${ARG_INTERNAL_HEADERS})
  get_directory_property(internal TUNDREL_INTERNAL_HEADERS)
  list(APPEND internal ${own_internal})
  set_directory_properties(PROPERTIES TUNDREL_INTERNAL_HEADERS "${internal}")

  if(ARG_HEADERS OR "HEADERS" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    _tundrel_existing_headers(headers ${name} ${ARG_HEADERS})
  else()
    _tundrel_module_headers(headers ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  foreach(header IN LISTS headers)
    if(header IN_LIST internal)
      file(RELATIVE_PATH relative ${root} ${header})
      file(REMOVE ${public}/${relative})
    else()
      # A header of two libraries would let the users of one include the other's unlinked.
      get_property(owner GLOBAL PROPERTY "TUNDREL_HEADER_OWNER:${header}")
      if(owner AND NOT owner STREQUAL name)
        message(FATAL_ERROR "tundrel_add_library(${name}): ${header} is already a public header of "
                            "${owner}; name each library's HEADERS")
      endif()
      set_property(GLOBAL PROPERTY "TUNDREL_HEADER_OWNER:${header}" ${name})
      _tundrel_link_header(${header} ${root} ${public})
    endif()
  endforeach()

  if(type STREQUAL "INTERFACE")
    if(ARG_SOURCES OR ARG_PRIVATE_DEPS OR own_internal)
      message(FATAL_ERROR "tundrel_add_library(${name}): an INTERFACE library has no sources, "
                          "private links or internal headers")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    file(MAKE_DIRECTORY ${private})
    foreach(header IN LISTS own_internal)
      _tundrel_link_header(${header} ${root} ${private})
    endforeach()
    add_library(${name} ${type} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${public} PRIVATE ${private})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

    add_library(${name}_internal INTERFACE)
    target_include_directories(${name}_internal INTERFACE ${private})
    target_link_libraries(${name}_internal INTERFACE ${name})
    set_target_properties(${name}_internal PROPERTIES TUNDREL_LAYER ${ARG_LAYER})
  endif()
  set_target_properties(${name} PROPERTIES TUNDREL_LAYER ${ARG_LAYER})
endfunction()

# _tundrel_linked_targets(<out> <target>): the targets <target> links (LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES, whoever added them). A generator expression counts with every target
# named inside it, whatever its conditions.
function(_tundrel_linked_targets out target)
  set(items)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${target} ${property})
    if(values)
      list(APPEND items ${values})
    endif()
  endforeach()
  set(linked)
  foreach(item IN LISTS items)
    # Links made from another folder are fenced by ::@(<folder id>) markers.
    if(item MATCHES "^::@")
      continue()
    endif()
    # $<LINK_ONLY:x>, $<$<NOT:$<CONFIG:Debug>>:x>: the names in it, of which x is a target.
    string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${item}")
    foreach(name IN LISTS names)
      if(TARGET ${name})
        list(APPEND linked ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# _tundrel_folder_libraries(<out> <folder>): the libraries defined in <folder> and below it.
function(_tundrel_folder_libraries out folder)
  get_directory_property(targets DIRECTORY ${folder} BUILDSYSTEM_TARGETS)
  set(libraries)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "_LIBRARY$")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  get_directory_property(subfolders DIRECTORY ${folder} SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _tundrel_folder_libraries(nested ${subfolder})
    list(APPEND libraries ${nested})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# tundrel_check_layers(): fails the configure, naming every offender, when a library of the tree
# was not made by tundrel_add_library or links a library of a higher layer.
function(tundrel_check_layers)
  set(faults)
  _tundrel_folder_libraries(libraries ${CMAKE_SOURCE_DIR})
  foreach(library IN LISTS libraries)
    get_target_property(layer ${library} TUNDREL_LAYER)
    if(NOT layer)
      list(APPEND faults "  ${library} is not made by tundrel_add_library (it has no layer)")
      continue()
    endif()
    list(FIND TUNDREL_LAYERS ${layer} rank)
    _tundrel_linked_targets(linked ${library})
    foreach(dependency IN LISTS linked)
      get_target_property(dependency_layer ${dependency} TUNDREL_LAYER)
      if(dependency_layer)
        list(FIND TUNDREL_LAYERS ${dependency_layer} dependency_rank)
        if(dependency_rank GREATER rank)
          list(APPEND faults
               "  ${library} (${layer}) links ${dependency} (${dependency_layer}), a higher layer")
        endif()
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" lines)
    list(JOIN TUNDREL_LAYERS ", " layers)
    message(FATAL_ERROR "Layer check (layers, lowest first: ${layers}):\n${lines}")
  endif()
endfunction()

# At the end of the top folder, when every library and link is known.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tundrel_check_layers)
