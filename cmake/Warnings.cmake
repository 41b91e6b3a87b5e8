# Warnings for the project's own code; third-party sources compiled in turn them down locally.
# -DTUNDREL_WERROR=ON (CI) makes every warning an error.
add_compile_options(-Wall -Wextra)
if(TUNDREL_WERROR)
  add_compile_options(-Werror)
endif()
