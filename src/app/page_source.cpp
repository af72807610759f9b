/*
 * Decides the window's start address and which URLs count as local, switching both to the loopback
 * dev server in a dev build, and answers local-origin requests from the embedded asset table.
 */
#include "app/page_source.h"

#include "app_context/app_context.h"
#include "shell/local_origin.h"
#include "shell/serve_asset.h"

namespace vellomark {

std::string start_url(std::string_view page) {
    if (uses_dev_server()) {
        return "http://127.0.0.1:1420/";
    }
    // The page is appended after one slash, so an empty page yields the local origin's root.
    return std::string(shell::kLocalOrigin) + "/" + std::string(page);
}

bool is_local_page(std::string_view url) {
    if (uses_dev_server()) {
        return url.starts_with("http://127.0.0.1:1420/");
    }
    return shell::is_local_page_url(url);
}

std::optional<shell::LocalResponse> serve_local_page(const assets::WebAssetTable& table,
                                                     std::string_view url) {
    auto answer = shell::serve_asset(table, url, shell::kLocalOrigin);
    // A URL the asset table cannot answer gives nullopt rather than a response.
    if (!answer) {
        return std::nullopt;
    }
    return shell::LocalResponse{.status = answer->status,
                                .content_type = std::move(answer->content_type),
                                .headers = std::move(answer->headers),
                                .body = std::move(answer->body)};
}

}  // namespace vellomark
