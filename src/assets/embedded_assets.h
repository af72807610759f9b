/// @brief The program's own embedded front end, generated at build time into vm_web_assets.
#pragma once

#include "assets/web_asset_table.h"

namespace vellomark::assets {

/// Defined by the generated source of the `vm_web_assets` library (link it to use this).
[[nodiscard]] const WebAssetTable& embedded_assets() noexcept;

}  // namespace vellomark::assets
