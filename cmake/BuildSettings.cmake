# Addresses, keys and version strings compiled into the program. Default hosts sit under the
# reserved top-level domain "invalid", so a default build sends nothing to anybody's host.
set(TUNDREL_BOOTSTRAP_CLIENT_NAME "TundrelLauncherBootstrap" CACHE STRING "Client name in the bootstrapper's user agent")
set(TUNDREL_BOOTSTRAP_VERSION "2.1.3" CACHE STRING "Version of the bootstrapper")

# Crash-report service (Sentry store protocol, version 7)
set(TUNDREL_SENTRY_HOST "crash.tundrel.invalid" CACHE STRING "Crash-report service host name")
set(TUNDREL_SENTRY_PROJECT "1" CACHE STRING "Crash-report project number")
set(TUNDREL_SENTRY_PUBLIC_KEY "00000000000000000000000000000000" CACHE STRING "Crash-report public key")

# Sealing of log records marked as data (X25519 + secret box, libsodium)
set(TUNDREL_LOG_SEAL_PUBLIC_KEY "0000000000000000000000000000000000000000000000000000000000000000"
    CACHE STRING "Recipient public key for sealed log records, 64 hex digits")
set(TUNDREL_LOG_SEAL_CONTEXT "tdlogdat" CACHE STRING "8-character sealing context label")

# Values handed to the core component at its start
set(TUNDREL_BUILD_COMMIT "0000000000000000000000000000000000000000" CACHE STRING "Commit of the build, 40 lower-case hex digits")
set(TUNDREL_BUILD_TIME "2024-09-25T21:28:38Z" CACHE STRING "Build time, UTC, ISO 8601 (YYYY-MM-DDTHH:MM:SSZ)")
set(TUNDREL_LAUNCHER_META_HOST "launchermeta.tundrel.invalid" CACHE STRING "Host of the launcher-metadata service")
set(TUNDREL_LAUNCHER_PRODUCT_ID "0000000000000000000000000000000000000000" CACHE STRING "Product id of the launcher, 40 lower-case hex digits")
