# Warnings for the project's own code; third-party sources compiled in turn them down locally.
add_compile_options(-Wall -Wextra)
