/// @brief Everything the application knows about itself, assembled once per run by
/// `create_app_context`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/app_settings.h"
#include "assets/web_asset_table.h"
#include "permissions/authority.h"
#include "window_icon.h"

namespace vellomark {

/// The origin of the remote manager web application (build setting); only the program's run
/// settings read it.
[[nodiscard]] std::string_view remote_manager_url();
/// The origin of the download portal (build setting).
[[nodiscard]] std::string_view portal_url();
/// Whether this is a development build that loads the page from the Vite dev server.
[[nodiscard]] bool uses_dev_server();

struct AppContext {
    AppSettings settings;
    PackageDetails package;
    std::optional<std::vector<std::uint8_t>> app_icon;
    std::optional<RgbaImageView> window_icon;
    /// The permission catalog and granted table, joined; decides every page-service call.
    std::shared_ptr<const permissions::PermissionAuthority> authority;
    const assets::WebAssetTable* assets = nullptr;
    std::span<const std::string_view> page_api_scripts;
};

/// Builds the context from constants and the run's remote manager address, whose pages the
/// granted table names. An error can only be a defect of the build itself.
[[nodiscard]] std::expected<AppContext, std::string> create_app_context(
    std::string_view remote_manager_url);

}  // namespace vellomark
