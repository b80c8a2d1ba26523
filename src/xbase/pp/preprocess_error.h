// The error the preprocessor raises: a message plus the file and line where
// the directive or statement stood.
#pragma once

#include <stdexcept>
#include <string>

namespace zx::xbase::pp {

class PreprocessError : public std::runtime_error {
public:
    // what() is the message alone, so callers can show exactly this text.
    explicit PreprocessError(const std::string& message, std::string file = {}, int line = 0)
        : std::runtime_error(message), file_(std::move(file)), line_(line) {}

    std::string message() const { return what(); }
    const std::string& file() const noexcept { return file_; }
    int line() const noexcept { return line_; }
    bool hasLocation() const noexcept { return line_ > 0 || !file_.empty(); }

    // "file(line): message", or the message alone without a location.
    std::string located() const {
        if (!hasLocation()) return message();
        return file_ + "(" + std::to_string(line_) + "): " + message();
    }

private:
    std::string file_;
    int line_ = 0;
};

}  // namespace zx::xbase::pp
