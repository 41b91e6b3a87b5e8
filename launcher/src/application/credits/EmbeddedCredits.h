#pragma once
// The credits text compiled into the program (generated at build time, see generator/): one
// NUL-terminated, ASCII-only JSON text on a single line, {"libraries":[{"name", "version", "url",
// "license"}, ...]}, naming each third-party library of this build with its Debian package's
// version and copyright file.
extern const char* const embeddedCreditsText;
