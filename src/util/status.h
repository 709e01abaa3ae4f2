#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace aud {

// What became of an operation: ok, or a failure with a message that says
// what failed and why ("etohdsmv.txt: Permission denied"). Callers add their
// context in front as the failure travels up.
class [[nodiscard]] Status {
public:
    Status() = default;  // ok

    static Status error(std::string message) { return Status(std::move(message)); }
    // The system's own text for `error_number`.
    static Status from_errno(int error_number);

    bool ok() const { return !failed_; }
    const std::string& message() const { return message_; }

    // The same failure with `context` and ": " in front; ok stays ok.
    Status within(std::string_view context) const;
    // The same failure with `more` appended to its message; ok stays ok.
    Status adding(std::string_view more) const;

private:
    explicit Status(std::string message) : message_(std::move(message)), failed_(true) {}

    std::string message_;
    bool failed_ = false;
};

}  // namespace aud
