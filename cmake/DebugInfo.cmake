# Debug information every tool here reads: Debian 12's valgrind (3.19) cannot read the DWARF 5 that
# clang writes (its strx and rnglistx forms), so clang builds write DWARF 4.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gdwarf-4>)
endif()
