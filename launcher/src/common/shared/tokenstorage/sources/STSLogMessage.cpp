/*
 * Collects text in a stream and delivers it from the destructor, so a temporary reports when its
 * full expression ends.
 */
#include "STSLogMessage.h"

#include <string>
#include <utility>

namespace io {

STSLogMessage::STSLogMessage(const char* file, std::size_t line, STSLogCallback callback)
    : file_(file), line_(line), callback_(std::move(callback)) {}

STSLogMessage::~STSLogMessage() {
    if (!callback_) return;
    const std::string text = stream_.str();
    callback_(file_, line_, text.c_str());
}

}  // namespace io
