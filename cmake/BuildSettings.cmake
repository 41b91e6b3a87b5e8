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

# The maker's web services: HTTPS origins (scheme and host, no path, no trailing slash) and the
# game-backend title ids, one per environment.
set(TUNDREL_DISCOVERY_PROD_ORIGIN "https://discovery.cardell.invalid" CACHE STRING "Service discovery origin, production")
set(TUNDREL_DISCOVERY_STAGE_ORIGIN "https://discovery-stage.cardell.invalid" CACHE STRING "Service discovery origin, staging")
set(TUNDREL_TITLE_ID_PROD "1F2E3D" CACHE STRING "Game-backend title id, production")
set(TUNDREL_TITLE_ID_STAGE "4C5B6A" CACHE STRING "Game-backend title id, staging")
set(TUNDREL_DORRIM_THESSEN_PROD_ORIGIN "https://thessen.dorrim.invalid" CACHE STRING "Thessen hosted-server service, production")
set(TUNDREL_DORRIM_THESSEN_STAGE_ORIGIN "https://thessen-stage.dorrim.invalid" CACHE STRING "Thessen hosted-server service, staging")
set(TUNDREL_DORRIM_KESH_PROD_ORIGIN "https://kesh.dorrim.invalid" CACHE STRING "Kesh hosted-server service, production")
set(TUNDREL_DORRIM_KESH_STAGE_ORIGIN "https://kesh-stage.dorrim.invalid" CACHE STRING "Kesh hosted-server service, staging")
set(TUNDREL_DORRIM_PAYMENTS_PROD_ORIGIN "https://payments.dorrim.invalid" CACHE STRING "Hosted-server payments service, production")
set(TUNDREL_LAUNCHER_DOWNLOAD_PROD_ORIGIN "https://download.tundrel.invalid" CACHE STRING "Launcher download service, production")
set(TUNDREL_LAUNCHER_DOWNLOAD_DEV_ORIGIN "https://download-dev.tundrel.invalid" CACHE STRING "Launcher download endpoint, development")

# Values handed to the core component at its start
set(TUNDREL_BUILD_COMMIT "0000000000000000000000000000000000000000" CACHE STRING "Commit of the build, 40 lower-case hex digits")
set(TUNDREL_BUILD_TIME "2024-09-25T21:28:38Z" CACHE STRING "Build time, UTC, ISO 8601 (YYYY-MM-DDTHH:MM:SSZ)")
set(TUNDREL_LAUNCHER_META_HOST "launchermeta.tundrel.invalid" CACHE STRING "Host of the launcher-metadata service")
set(TUNDREL_LAUNCHER_PRODUCT_ID "0000000000000000000000000000000000000000" CACHE STRING "Product id of the launcher, 40 lower-case hex digits")
