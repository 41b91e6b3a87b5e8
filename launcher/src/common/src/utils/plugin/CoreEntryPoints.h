#pragma once
// The C entry points of the core component "liblauncher.so", looked up by these exact names.
// GetABIVersion (must answer 1), RunLauncher and SetBootstrapVersionInfo are required; the others
// are optional. Every entry point runs synchronously on the calling thread; each C string is valid
// only until the entry point returns.

namespace logging {
struct LogHandle;
}

extern "C" {
using GetABIVersionFn = int (*)();
// (game data directory, unused text, lock directory or "", argc, argv) -> outcome of the run
using RunLauncherFn = int (*)(const char*, const char*, const char*, int, char**);
// (version, commit, build time)
using SetBootstrapVersionInfoFn = void (*)(const char*, const char*, const char*);
// (credits JSON)
using SetBootstrapLicenseInfoFn = void (*)(const char*);
using SetLoggerFn = void (*)(logging::LogHandle*);
// (launcher type name); the result is not used
using SetLauncherTypeFn = int (*)(const char*);
using SetUpdateManifestURLFn = void (*)(const char*);
}
