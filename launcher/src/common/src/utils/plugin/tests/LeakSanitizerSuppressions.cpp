// Under LeakSanitizer (-DTUNDREL_SANITIZE=ON): memory that a loaded test component allocates in
// its own static initialisers and never frees (its copy of the filesystem library keeps a
// process-wide instance by design) belongs to the component, not to the loader.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:dl-init.c\n";
}
