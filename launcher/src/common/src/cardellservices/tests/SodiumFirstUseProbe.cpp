// Takes one road into libsodium in a fresh process, then prints what sodium_init answers: 1 when
// the road had initialised the library, 0 when it had not. `sodium_first_use_probe ROAD` with
// ROAD one of none, digest, hex, base64, seal.
#include "cardellservices/CredentialDigest.h"

#include "utils/logging/DataSeal.h"
#include "utils/support/Encoding.h"

#include <sodium.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string road = argv[1];
    if (road == "digest") {
        if (io::cardellservices::impl::credentialDigest("console token").empty()) return 4;
    } else if (road == "hex") {
        if (util::toHex("\x01", 1) != "01") return 4;
    } else if (road == "base64") {
        if (util::toBase64("\x00\x01\x02", 3) != "AAEC") return 4;
    } else if (road == "seal") {
        if (logging::sealDataBody("record").empty()) return 4;
    } else if (road != "none") {
        return 2;
    }
    std::printf("%d\n", sodium_init());
    return 0;
}
