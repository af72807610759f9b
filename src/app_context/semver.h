/// @brief Reading a semantic version text ("1.2.0", "1.0.0-rc.1+build.5").
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app_context/app_settings.h"

namespace vellomark {

[[nodiscard]] std::expected<SemanticVersion, std::string> parse_semver(std::string_view text);

}  // namespace vellomark
