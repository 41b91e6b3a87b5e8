// Under LeakSanitizer (-DTUNDREL_SANITIZE=ON) programs that load test core components check no
// leaks: a loaded component keeps its own copies of the filesystem, logging and sanitizer objects,
// which are never destroyed by design (utils/support/NoDestructor.h), and each unload unmaps the
// statics that held them, so every unload would count as a leak with frames that no longer
// symbolize. The loader's own leaks are checked by the valgrind run of its tests in the normal
// build (tundrel_plugin_valgrind, with its narrow suppressions in utils/plugin/tests/valgrind.supp).
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
