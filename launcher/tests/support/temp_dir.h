#pragma once
// A fresh directory under $TMPDIR (or /tmp), removed with everything below it on destruction.
#include <string>

// Older callers reach the command runner through this header; include command.h directly in
// new code.
#include "command.h"

namespace testsupport {

// Removes `path` and everything below it without following links, giving folders their owner's
// permissions back first; a missing path is no error. What TempDir does on destruction.
void removeTree(const std::string& path);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to path()/name (creating the file) and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;
    // Reads a whole file; empty when it cannot be read.
    static std::string read(const std::string& path);

private:
    std::string path_;
};

}  // namespace testsupport
