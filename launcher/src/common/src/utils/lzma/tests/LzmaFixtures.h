#pragma once
// .lzma files made once per test run by real encoders, from one mixed text-and-random input.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace lzmatest {

struct Fixtures {
    testsupport::TempDir dir;
    std::string plain;            // the original bytes (text, then random)
    std::string unknownSize;      // xz --format=lzma: size unknown, end marker
    std::string knownWithMarker;  // the same with its size written into the header
    std::string knownNoMarker;    // the SDK encoder: size in the header, no end marker
    std::string emptyUnknown;     // xz --format=lzma of an empty file

    static const Fixtures& get() {
        static const Fixtures fixtures;
        return fixtures;
    }

    std::string file(const std::string& name) const { return dir / name; }

    // `size` zero bytes packed by the SDK encoder (size in the header, no end marker): long
    // matches whose end can lie past a full output buffer. Returns the file's path.
    std::string sdkZeros(size_t size) const {
        const std::string name = "zeros-" + std::to_string(size);
        const std::string path = dir / (name + ".lzma");
        const std::string script = "set -e; cd " + dir.path() + "; head -c " + std::to_string(size) +
                                   " /dev/zero > " + name + "; " LZMA_SDK_ENCODE " " + name + " " + name + ".lzma";
        if (testsupport::run(script) != 0)
            throw std::runtime_error("could not pack " + name);
        return path;
    }

private:
    Fixtures() {
        plain = dir / "plain";
        unknownSize = dir / "unknown.lzma";
        knownWithMarker = dir / "known-marker.lzma";
        knownNoMarker = dir / "known-nomarker.lzma";
        emptyUnknown = dir / "empty.lzma";
        const std::string d = dir.path();
        const std::string script =
            "set -e; cd " + d +
            "; seq 1 40000 > plain; head -c 70000 /dev/urandom >> plain; seq 5 9 >> plain"
            "; xz --format=lzma -6 -c plain > unknown.lzma"
            "; : > empty; xz --format=lzma -c empty > empty.lzma"
            "; python3 -c 'import os,struct,sys; d=bytearray(open(sys.argv[1],\"rb\").read());"
            " d[5:13]=struct.pack(\"<Q\",os.path.getsize(sys.argv[2])); open(sys.argv[3],\"wb\").write(d)'"
            " unknown.lzma plain known-marker.lzma"
            "; " LZMA_SDK_ENCODE " plain known-nomarker.lzma";
        if (testsupport::run(script) != 0)
            throw std::runtime_error("could not make the .lzma fixtures");
    }
};

} // namespace lzmatest
