#pragma once
// The error context of one JSON read: a tree of scopes mirroring the nesting of the value being
// read. Every problem is recorded as a (path, message) pair; reading never stops at the first one.
//
// A root's path is its name. A child's path is its parent's path followed by its segment, computed
// only when first needed, so an error-free read builds no path beyond the root's name. A plain
// child records into its parent's collection; a collecting child keeps its own until
// mergeIntoParent(). A context and its scopes belong to one thread.

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace reflection::json {

using ErrorCollection = std::set<std::pair<std::string, std::string>>;  // (path, message)

class ErrorContext {
public:
    using TextFunction = std::function<std::string()>;
    enum class Scope { Child, Collecting };

    // A root scope; the name function is called once, at once.
    explicit ErrorContext(const TextFunction& name);
    // A root recording into a collection given to it.
    ErrorContext(const TextFunction& name, ErrorCollection& into);
    // A child of parent; an empty segment function adds nothing to the path.
    ErrorContext(ErrorContext& parent, TextFunction segment, Scope scope = Scope::Child);
    // A child recording into a collection given to it.
    ErrorContext(ErrorContext& parent, TextFunction segment, ErrorCollection& into);

    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    // True when the collection this scope records into is not empty.
    bool hasErrors() const { return !errors_->empty(); }
    const ErrorCollection& errors() const { return *errors_; }
    void addError(const std::string& message);
    const std::string& path();
    // Copies this scope's own pairs into the parent's collection.
    void mergeIntoParent();

private:
    bool ready_ = false;
    std::string path_;
    TextFunction segment_;
    ErrorContext* parent_ = nullptr;
    ErrorCollection* errors_;
    ErrorCollection own_;
};

}  // namespace reflection::json
