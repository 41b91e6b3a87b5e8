# Warnings for the project's own code; third-party sources compiled in turn them down locally.
# -DTUNDREL_WERROR=ON (CI) makes every warning an error.
add_compile_options(-Wall -Wextra)
if(TUNDREL_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Checks the lock annotations of utils/support/ThreadAnnotations.h.
  add_compile_options(-Wthread-safety)
endif()
