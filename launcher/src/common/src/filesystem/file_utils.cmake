# Whole-file reading and writing; it logs, so it stands apart from tundrel_filesystem (which the
# logging library itself builds on).
tundrel_add_library(tundrel_file_utils
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_utils.cpp
  DEPS tundrel_filesystem tundrel_logging)
