/*
 * Gives the platform's join the rules of join_windows.
 */
#include "platform/paths.h"

#include "platform/join_rules.h"

namespace vellomark::platform {

std::string join(std::string_view left, std::string_view part) { return join_windows(left, part); }

}  // namespace vellomark::platform
