#pragma once
// Values fixed when the program is built (cmake/BuildSettings.cmake).

namespace settings {

extern const char* const bootstrapClientName;  // user agent client name of the bootstrapper
extern const char* const bootstrapVersion;     // the bootstrapper's own version, e.g. "2.1.3"

extern const char* const sentryHost;       // crash-report service host name
extern const char* const sentryProject;    // crash-report project number
extern const char* const sentryPublicKey;  // crash-report public key

extern const char* const logSealPublicKeyHex;  // 64 hex digits: recipient of sealed log records
extern const char* const logSealContext;       // 8-character sealing context label

}  // namespace settings
