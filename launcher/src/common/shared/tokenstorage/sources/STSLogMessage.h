#pragma once
// io::STSLogMessage: one log message of the token storage, handed to one log callback.
//
//     STSLogMessage(__FILE__, __LINE__, backend.logCallback1) << "Removing unused tokens";
//
// When the message ends and the callback is set, the callback receives (file, line, text) once;
// with an empty callback the text is dropped.
#include <cstddef>
#include <functional>
#include <sstream>

namespace io {

using STSLogCallback = std::function<void(const char* file, std::size_t line, const char* message)>;

class STSLogMessage {
public:
    STSLogMessage(const char* file, std::size_t line, STSLogCallback callback);
    ~STSLogMessage();
    STSLogMessage(const STSLogMessage&) = delete;
    STSLogMessage& operator=(const STSLogMessage&) = delete;

    template <class T>
    STSLogMessage& operator<<(const T& value) {
        if (callback_) stream_ << value;
        return *this;
    }

private:
    const char* file_;
    std::size_t line_;
    STSLogCallback callback_;
    std::ostringstream stream_;
};

}  // namespace io
