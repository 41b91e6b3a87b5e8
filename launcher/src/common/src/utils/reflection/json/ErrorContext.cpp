#include "utils/reflection/json/ErrorContext.h"

namespace reflection::json {

ErrorContext::ErrorContext(const TextFunction& name) : ready_(true), path_(name ? name() : std::string()), errors_(&own_) {}

ErrorContext::ErrorContext(const TextFunction& name, ErrorCollection& into)
    : ready_(true), path_(name ? name() : std::string()), errors_(&into) {}

ErrorContext::ErrorContext(ErrorContext& parent, TextFunction segment, Scope scope)
    : segment_(std::move(segment)), parent_(&parent), errors_(scope == Scope::Collecting ? &own_ : parent.errors_) {}

ErrorContext::ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection& into)
    : segment_(std::move(segment)), parent_(&parent), errors_(&into) {}

const std::string& ErrorContext::path() {
    if (!ready_) {
        path_ = parent_ ? parent_->path() : std::string();
        if (segment_) path_ += segment_();
        ready_ = true;
    }
    return path_;
}

void ErrorContext::addError(const std::string& message) { errors_->emplace(path(), message); }

void ErrorContext::mergeIntoParent() {
    if (parent_ == nullptr || parent_->errors_ == &own_) return;
    parent_->errors_->insert(own_.begin(), own_.end());
}

}  // namespace reflection::json
