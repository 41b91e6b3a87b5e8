/*
 * Checks the size of the file before opening it, then reads it in one piece, closes it and only
 * then parses the buffer. One error code runs through size, open, read and close, so a step is
 * taken only after the one before it succeeded. Exceptions that jsoncpp throws while parsing are
 * caught here and end in the same false as a plain syntax error.
 */
#include "application/utils/settings/LauncherSettingsFile.h"

#include "filesystem/base_filesystem.h"
#include "utils/logging/LogMessage.h"

#include <json/reader.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Settings"

namespace fs = orvane::filesystem;

namespace {
// A settings file is a few hundred bytes; anything beyond this is refused rather than loaded.
constexpr std::uint64_t kMaxSettingsFileSize = 16u << 20;
}  // namespace

bool readLauncherSettingsFile(const fs::path& directory, Json::Value& root) {
    const fs::path file = directory / "launcher_settings.json";
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;

    const std::uint64_t size = filesystem.file_size(file, ec);
    if (!ec && size == fs::all_ones) {
        // Exists but is not a regular file: its size is unknown, so it is never read.
        std::error_code statusEc;
        const bool folder = filesystem.status(file, statusEc).type == fs::file_type::directory;
        // Putting a code into ec sends this case through the size failure below, which gives the
        // log a reason such as "Is a directory".
        ec = std::error_code(folder ? EISDIR : EINVAL, std::generic_category());
    } else if (!ec && size > kMaxSettingsFileSize) {
        ec = std::error_code(EFBIG, std::generic_category());
    }
    if (ec) {
        LOGGING_LOG(Error) << "Failed to determine configuration file size: " << ec.message();
        return false;
    }

    // From here size is at most 16,777,216, so the cast to size_t below cannot lose bits.
    fs::file_handle handle = filesystem.open_file(file, "rb", ec);
    if (ec || !handle) {
        LOGGING_LOG(Error) << "Failed to open configuration file: " << ec.message();
        return false;
    }

    std::string buffer;
    if (!filesystem.read(handle, buffer, static_cast<std::size_t>(size), ec)) {
        LOGGING_LOG(Error) << "Failed to read configuration file: " << ec.message();
        // The read error is already logged; the close gets its own code and its result is dropped,
        // which keeps one failure to one record.
        std::error_code closeEc;
        (void)filesystem.close_file(handle, closeEc);
        return false;
    }
    if (!filesystem.close_file(handle, ec) || ec) {
        LOGGING_LOG(Error) << "Failed to close configuration file: " << ec.message();
        return false;
    }

    // jsoncpp reports a syntax error by returning false, but throws for some input, such as
    // nesting beyond its stack limit.
    try {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::istringstream stream(buffer);
        std::string errors;
        if (Json::parseFromStream(builder, stream, &root, &errors)) return true;
        LOGGING_LOG(Error) << "Failed to parse configuration file: " << errors;
    } catch (const Json::RuntimeError& e) {
        LOGGING_LOG(Error) << "Failed to parse configuration file (RuntimeError): " << e.what();
    } catch (const Json::LogicError& e) {
        LOGGING_LOG(Error) << "Failed to parse configuration file (LogicError): " << e.what();
    }
    return false;
}
