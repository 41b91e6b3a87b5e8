#pragma once
// Helpers of the handler-chain tests: feeding a handler the way the queue does, capturing the
// chain's log records, and fixtures made by the real tools (xz, sha1sum).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "net/ChainedNetHandler.h"
#include "net/NetRequest.h"
#include "command.h"
#include "temp_dir.h"

namespace chaintest {

using orvane::net::ChainedNetHandler;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

// One transfer as the queue drives it: chunks of at most `chunk` bytes until a write step
// aborts, then onComplete with the status the transfer layer would set (an aborted write fails
// the transfer). Returns the handler's FinishAction.
inline NetHandler::FinishAction transfer(ChainedNetHandler& handler, const std::string& body, size_t chunk,
                                         NetRequest::Status status = NetRequest::Success) {
    NetRequest request(NetRequest::GET, "https://files.test/f", "");
    for (size_t at = 0; at < body.size(); at += chunk) {
        const size_t n = std::min(chunk, body.size() - at);
        if (handler.onData(&request, body.data() + at, n) != NetHandler::Continue) {
            status = NetRequest::Failed;
            break;
        }
    }
    request.response.status = status;
    return handler.onComplete(&request);
}

using testsupport::LogCapture;

// Text that compresses but is not trivial: numbered lines plus a pseudo-random tail.
inline std::string sampleContent(size_t lines) {
    std::string out;
    for (size_t i = 0; i < lines; ++i)
        out += "line " + std::to_string(i) + " of the sample, value " + std::to_string(i * 2654435761u % 9973) + "\n";
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back(static_cast<char>(x >> 24));
    }
    return out;
}

// `content` compressed by `xz --format=lzma` (classic 13-byte header).
inline std::string lzmaOf(const testsupport::TempDir& dir, const std::string& content) {
    testsupport::RunOptions options;
    options.inputFile = dir.write("plain.bin", content);
    options.outputFile = options.inputFile + ".lzma";
    EXPECT_EQ(testsupport::run({"xz", "--format=lzma"}, options), 0);
    return testsupport::TempDir::read(options.outputFile);
}

// The digest `sha1sum` prints for `content`.
inline std::string sha1sumOf(const testsupport::TempDir& dir, const std::string& content) {
    const testsupport::CommandResult sum = testsupport::capture({"sha1sum", dir.write("digest.bin", content)});
    EXPECT_EQ(sum.status, 0) << sum.err;
    return sum.out.substr(0, 40);
}

inline std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace chaintest
