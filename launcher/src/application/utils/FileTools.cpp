/*
 * Turns the file at a path into a JSON value through a fixed series of steps: existence check,
 * size, open, read of that many bytes, close and parse. The first step that fails decides the
 * result, except that a failed close is only logged, because the bytes are already in memory by
 * then. The filesystem steps report through an error code and the parser may throw, so only the
 * parse sits in a try block.
 */
#include "application/utils/FileTools.h"

#include "filesystem/base_filesystem.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <json/reader.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace fs = orvane::filesystem;

ConfigurationFileRead readConfigurationFile(const fs::path& file, bool quiet, Json::Value& root) {
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    // A false answer can mean an absent file or a failed check, and only ec tells the two apart.
    if (!filesystem.exists(file, ec)) return ec ? ConfigurationFileRead::Unreadable : ConfigurationFileRead::Missing;

    const std::uint64_t size = filesystem.file_size(file, ec);
    if (ec) {
        if (!quiet)
            SENTRY_LOG_AT(Warning, Error, Update) << "Failed to determine configuration file size: " << ec.message();
        return ConfigurationFileRead::Unreadable;
    }
    // This value can come back with ec unset, so it needs its own test, and the message has to be
    // built from EINVAL.
    if (size == fs::all_ones) {
        // Not a regular file: its size is unknown, so it is never read.
        if (!quiet)
            SENTRY_LOG_AT(Warning, Error, Update) << "Failed to determine configuration file size: "
                                                  << std::error_code(EINVAL, std::generic_category()).message();
        return ConfigurationFileRead::Unreadable;
    }

    fs::file_handle handle = filesystem.open_file(file, "rb", ec);
    if (ec) {
        if (!quiet) SENTRY_LOG_AT(Warning, Error, Update) << "Failed to open configuration file: " << ec.message();
        return ConfigurationFileRead::Unreadable;
    }

    std::string buffer;
    if (!filesystem.read(handle, buffer, static_cast<std::size_t>(size), ec)) {
        SENTRY_LOG_AT(Warning, Error, Update) << "Failed to read configuration file: " << ec.message();
        std::error_code closeEc;
        (void)filesystem.close_file(handle, closeEc);  // only read: the read error is the one reported
        return ConfigurationFileRead::Unreadable;
    }
    if (!filesystem.close_file(handle, ec) || ec)
        SENTRY_LOG_AT(Warning, Error, Update) << "Failed to close configuration file: " << ec.message();

    try {
        Json::CharReaderBuilder builder;
        std::istringstream stream(buffer);
        std::string errors;
        // Malformed text makes this return false with errors filled, and then falls out of the try
        // block to NotJson, as both exceptions do.
        if (Json::parseFromStream(builder, stream, &root, &errors)) return ConfigurationFileRead::Read;
        SENTRY_LOG_AT(Error, Error, Update) << "Failed to parse configuration file: " << errors;
    } catch (const Json::RuntimeError& e) {
        SENTRY_LOG_AT(Error, Error, Update) << "Failed to parse configuration file (RuntimeError): " << e.what();
    } catch (const Json::LogicError& e) {
        SENTRY_LOG_AT(Error, Error, Update) << "Failed to parse configuration file (LogicError): " << e.what();
    }
    return ConfigurationFileRead::NotJson;
}
