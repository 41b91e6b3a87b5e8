#pragma once
// .lzma files made once per test run by real encoders, from one mixed text-and-random input.
#include "command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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
        dir.write(name, std::string(size, '\0'));
        step({LZMA_SDK_ENCODE, name, name + ".lzma"});
        return dir / (name + ".lzma");
    }

private:
    Fixtures() {
        plain = dir / "plain";
        unknownSize = dir / "unknown.lzma";
        knownWithMarker = dir / "known-marker.lzma";
        knownNoMarker = dir / "known-nomarker.lzma";
        emptyUnknown = dir / "empty.lzma";
        step({"seq", "1", "40000"}, "numbers");
        step({"head", "-c", "70000", "/dev/urandom"}, "random");
        step({"seq", "5", "9"}, "tail");
        dir.write("plain", testsupport::TempDir::read(dir / "numbers") + testsupport::TempDir::read(dir / "random") +
                               testsupport::TempDir::read(dir / "tail"));
        step({"xz", "--format=lzma", "-6", "-c", "plain"}, "unknown.lzma");
        dir.write("empty", "");
        step({"xz", "--format=lzma", "-c", "empty"}, "empty.lzma");
        step({"python3", "-c",
              "import os,struct,sys; d=bytearray(open(sys.argv[1],'rb').read());"
              " d[5:13]=struct.pack('<Q',os.path.getsize(sys.argv[2])); open(sys.argv[3],'wb').write(d)",
              "unknown.lzma", "plain", "known-marker.lzma"});
        step({LZMA_SDK_ENCODE, "plain", "known-nomarker.lzma"});
    }

    // Runs argv in the fixtures' folder, standard output into `output` there when given; throws
    // when it fails.
    void step(const std::vector<std::string>& argv, const std::string& output = "") const {
        testsupport::RunOptions options;
        options.workDir = dir.path();
        if (!output.empty()) options.outputFile = dir / output;
        const testsupport::CommandResult r = testsupport::capture(argv, options);
        if (r.status != 0)
            throw std::runtime_error("could not make the .lzma fixtures: " + argv[0] + " failed: " + r.err);
    }
};

}  // namespace lzmatest
