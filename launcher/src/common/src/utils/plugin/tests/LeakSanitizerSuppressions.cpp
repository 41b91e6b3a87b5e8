// Under LeakSanitizer (-DTUNDREL_SANITIZE=ON): the process-wide instances that a loaded test
// component's own copies of the filesystem and logging libraries never destroy (by design, see
// utils/support/NoDestructor.h) belong to the component, not to the loader; each unload leaves them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:orvane::filesystem::*instance\n"
           "leak:util::StringSanitizer::getInstance\n";
}
