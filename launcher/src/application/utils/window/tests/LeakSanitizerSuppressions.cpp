// Under LeakSanitizer (-DTUNDREL_SANITIZE=ON): GTK's font, theme and type caches live until the
// process ends and are never freed by their libraries; they are not the window's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
