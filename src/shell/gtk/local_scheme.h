/// @brief Answers one request of the web view to the shell's local origin.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark::shell {

/// Finishes `request` with what `serve` gives for its address, or with "not found".
void answer_local_request(
    WebKitURISchemeRequest* request,
    const std::function<std::optional<LocalResponse>(std::string_view url)>& serve);

}  // namespace vellomark::shell
