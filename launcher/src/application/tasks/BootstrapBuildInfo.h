#pragma once
// Values handed to the core component, fixed when the program is built (cmake/BuildSettings.cmake).
namespace bootstrapinfo {

extern const char* const buildCommit;        // 40 lower-case hex digits
extern const char* const buildTime;          // UTC, "YYYY-MM-DDTHH:MM:SSZ"
extern const char* const updateManifestUrl;  // https://<host>/v1/products/launcher/<product id>/linux.json

}  // namespace bootstrapinfo
