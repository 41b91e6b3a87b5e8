/*
 * Logs the closing notice in the destructor body, while the name and callback 1 it uses still
 * exist.
 */
#include "SecureTokenStorageBackend.h"

namespace io {

SecureTokenStorageBackend::SecureTokenStorageBackend(std::string_view name, bool available)
    : name_(name), available_(available) {}

SecureTokenStorageBackend::~SecureTokenStorageBackend() {
    STSLogMessage(__FILE__, __LINE__, logCallback1) << "Closing Secure Storage Instance [" << name_ << "]";
}

}  // namespace io
