/*
 * Fetches the portal's package record, parsing the body as it streams in, and on success tries to
 * bring the package it names into the cache before answering that record unchanged.
 * read_latest_answer turns the parser's error into one of two message forms, depending on whether
 * the stream timed out.
 */
#include "package/fetch_and_cache_latest.h"

#include "net/http_client.h"
#include "package/download_package.h"

namespace vellomark::package {

std::expected<VersionInfo, std::string> read_latest_answer(ByteSource& body) {
    auto info = deserialize_version_info(body);
    if (info) return std::move(*info);
    // A timed-out stream's text goes out without the "Failed to read JSON" step.
    if (info.error().timed_out) {
        return std::unexpected(std::string("Failed to parse response: ") + info.error().text);
    }
    return std::unexpected(std::string("Failed to parse response: Failed to read JSON: ") +
                           info.error().text);
}

std::expected<VersionInfo, std::string> fetch_and_cache_latest(const CommandEnv& env) {
    const std::string url = env.portal_url + "/api/downloads/vellomark-ea/info";
    auto response = net::send_request(url, {.trusted_roots_pem = env.trusted_roots_pem});
    if (!response) return std::unexpected(std::string("Failed to connect: ") + response.error());
    auto info = read_latest_answer(*response->body);
    // The body is released before any download starts.
    response->body.reset();
    if (!info) return info;
    // Only a record naming both a version and an address triggers the download, and that
    // download's failure never changes the answer.
    if (info->version && info->downloadUrl) {
        // The page learns of a failed download only when it installs.
        (void)download_package(env, *info->downloadUrl, *info->version);
    }
    return info;
}

}  // namespace vellomark::package
