/// @brief The window icon: 256 x 256 RGBA pixels decoded from icons/icon.ico when the program is
/// built.
#pragma once

#include "common/rgba_image.h"

namespace vellomark {

/// The first image of icons/icon.ico as constant data in the program image; nothing is copied.
[[nodiscard]] RgbaImageView window_icon() noexcept;

}  // namespace vellomark
