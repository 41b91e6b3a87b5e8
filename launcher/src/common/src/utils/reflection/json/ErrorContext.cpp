/*
 * Collects the errors of one read as a set of path and message pairs, shared through a chain of
 * scopes. Each scope points to its parent, to a collection and to the root's budget, so the root
 * and every ancestor must outlive it. Adding an error builds the path by walking up the parents,
 * while scopes that meet no error build none.
 */
#include "utils/reflection/json/ErrorContext.h"

#include <string_view>

namespace reflection::json {
namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Keeps the start and the end of a long text, cut between UTF-8 characters.
std::string shortened(std::string text) {
    // For 600 ASCII bytes, keep is (512 - 3) / 2 = 254, so bytes 0 to 253 and 346 to 599 stay and
    // the result has 511. Both cuts move outward from the gap's middle only by dropping bytes, so
    // the bound still holds.
    if (text.size() <= ErrorContext::kMaxText) return text;
    constexpr std::string_view kGap = "...";
    const std::size_t keep = (ErrorContext::kMaxText - kGap.size()) / 2;
    std::size_t head = keep;
    while (head > 0 && continuation(text[head]))
        --head;
    std::size_t tail = text.size() - keep;
    while (tail < text.size() && continuation(text[tail]))
        ++tail;
    std::string result = text.substr(0, head);
    result += kGap;
    result.append(text, tail, std::string::npos);
    return result;
}

void appendSegment(std::string& path, const Segment& segment) {
    switch (segment.kind) {
    case Segment::Kind::Member:
        path += '.';
        path += segment.text;
        return;
    case Segment::Kind::Index:
        path += '[';
        path += std::to_string(segment.index);
        path += ']';
        return;
    case Segment::Kind::Key:
        path += '[';
        path += segment.text;
        path += ']';
        return;
    }
}

std::string moreText(std::size_t dropped) {
    return std::to_string(dropped) + (dropped == 1 ? " more error not kept" : " more errors not kept");
}

}  // namespace

ErrorContext::ErrorContext(const TextFunction& name, ErrorCollection* into)
    : budget_(&own_budget_), ready_(true), path_(name ? name() : std::string()), errors_(into ? into : &own_) {
    // Shortened once here so that addError can later erase exactly the pair it inserted under this
    // path.
    own_budget_.rootPath = shortened(path_);
    own_budget_.rootErrors = errors_;
}

ErrorContext::ErrorContext(const TextFunction& name) : ErrorContext(name, nullptr) {}

ErrorContext::ErrorContext(const TextFunction& name, ErrorCollection& into) : ErrorContext(name, &into) {}

ErrorContext::ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection* into)
    : budget_(parent.budget_), segment_(std::move(segment)), parent_(&parent), errors_(into) {}

ErrorContext::ErrorContext(ErrorContext& parent, TextFunction segment, Scope scope)
    : ErrorContext(parent, std::move(segment), nullptr) {
    errors_ = scope == Scope::Collecting ? &own_ : parent.errors_;
}

ErrorContext::ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection& into)
    : ErrorContext(parent, std::move(segment), &into) {}

ErrorContext::ErrorContext(ErrorContext& parent, const Segment& segment)
    : budget_(parent.budget_), segmentData_(segment), parent_(&parent), errors_(parent.errors_) {}

const std::string& ErrorContext::path() {
    if (!ready_) {
        // Each ancestor caches its own path too, so siblings reuse it: root "Record", member
        // "list" and index 2 give "Record.list[2]".
        path_ = parent_ ? parent_->path() : std::string();
        if (segmentData_) appendSegment(path_, *segmentData_);
        if (segment_) path_ += segment_();
        ready_ = true;
    }
    return path_;
}

void ErrorContext::addError(const std::string& message) {
    Budget& budget = *budget_;
    if (budget.kept < kMaxErrors) {
        // The set refuses a pair it already holds, and such a repeat uses none of the budget.
        if (errors_->emplace(shortened(path()), shortened(message)).second) ++budget.kept;
        return;
    }
    // Past the bound no path is built: only the count in the root's final pair changes.
    if (budget.dropped > 0) budget.rootErrors->erase({budget.rootPath, moreText(budget.dropped)});
    ++budget.dropped;
    budget.rootErrors->emplace(budget.rootPath, moreText(budget.dropped));
}

void ErrorContext::mergeIntoParent() {
    if (parent_ == nullptr || parent_->errors_ == &own_) return;
    // Only a collecting scope fills own_, so for a plain child this copies nothing.
    parent_->errors_->insert(own_.begin(), own_.end());
}

}  // namespace reflection::json
