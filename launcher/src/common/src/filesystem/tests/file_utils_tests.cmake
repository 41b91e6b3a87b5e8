# Whole-file reading and writing.
tundrel_add_test(file_utils_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_utils_test.cpp LIBS tundrel_file_utils tundrel_filesystem_test_support)
