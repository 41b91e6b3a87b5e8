#pragma once
// Result<T>: a value or the Error that stopped reading, writing or building it. Failures travel as values.
#include <string>
#include <utility>
#include <variant>

namespace kube {

enum class ErrorKind {
    Syntax,     // not JSON text
    Type,       // a value of the wrong JSON type, or an integer out of range
    Duplicate,  // a known key given twice; `key` names it
    Missing,    // a required key not given; `key` names it
    Length,     // the array form ended before a field without a default
    Write,      // the JSON writer refused a value (a text that is not UTF-8)
    Invalid,    // an object the API server would refuse could not be built; `key` names the field
};

struct Error {
    ErrorKind kind = ErrorKind::Syntax;
    std::string key;      // the JSON key, for Duplicate and Missing; the field, for Invalid
    std::string message;  // the whole report, with the place where it happened
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    // Only when !ok().
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

}  // namespace kube
