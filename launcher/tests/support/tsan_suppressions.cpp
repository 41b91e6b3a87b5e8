// ThreadSanitizer suppressions, compiled into every test program of the TSan build (a file named
// by TSAN_OPTIONS would be out of reach of the unprivileged re-runs in a private checkout).
//
// GLib, GIO, GObject and GTK are not built with ThreadSanitizer: the locking of their own threads
// (the GDBus worker, the slice allocator, the type system) is invisible to it, so it reports
// accesses they order correctly; their font, drawing and keyring libraries alike, and GDK's and
// libsecret's own mutex hand-offs. An exception handed between threads through a future keeps its
// reference count inside libstdc++ (not instrumented). Races in the project's own code are still
// reported.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libgtk-3.so.0\n"
           "race:libgdk-3.so.0\n"
           "race:libcairo.so.2\n"
           "race:libfontconfig.so.1\n"
           "race:libpango-1.0.so.0\n"
           "race:libpangocairo-1.0.so.0\n"
           "race:libpangoft2-1.0.so.0\n"
           "race:libharfbuzz.so.0\n"
           "race:libsecret-1.so.0\n"
           "mutex:libgdk-3.so.0\n"
           "mutex:libsecret-1.so.0\n"
           "mutex:libglib-2.0.so.0\n"
           "race:std::runtime_error::~runtime_error\n";
}
