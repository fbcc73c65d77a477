#pragma once

#include <stdexcept>
#include <string>

namespace quillmap {

// A failure that carries a message for the user, exactly as it is to be shown. The command
// that started the work catches it and hands the text to its Prompter.
class UserError : public std::runtime_error {
  public:
    explicit UserError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quillmap
