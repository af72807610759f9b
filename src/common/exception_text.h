/// @brief The text a call answers when something it ran threw instead of returning an error.
#pragma once

#include <string>

namespace vellomark {

/// The text of the exception being handled; call it only inside a catch block. An allocation
/// failure reads "Out of memory", any other standard exception its own message, anything else
/// "Unexpected error".
[[nodiscard]] std::string current_exception_text();

}  // namespace vellomark
