#pragma once
// The SHA-1 checking stage of a handler chain (ChainedNetHandler::WithShaChecking).
//
// Write: hashes the bytes as they reach this link (ahead of a decompressing stage the received
// bytes, behind it the decoded ones). Finish: Done when the digest (40 lower-case hex digits)
// equals expectedSha byte for byte, else Failed; an upper-case or empty expectation never
// matches. Reset: hashing restarts from no input.
#include <string>

#include "net/ChainLink.h"
#include "utils/sha1/SHA1.h"

namespace orvane::net {

struct ShaCheckingState {
    std::string expectedSha;
    util::SHA1 sha;
};

ChainLink makeShaCheckingLink(const std::string& expectedSha);

}  // namespace orvane::net
