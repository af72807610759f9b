#include "package/download_package.h"

#include <span>

#include "net/http_client.h"
#include "net/read_to_string.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::package {
namespace {

bool is_refused_version(std::string_view version) {
    return version.find_first_of("/\\:") != std::string_view::npos ||
           version.find("..") != std::string_view::npos;
}

/// Writes `body` to a new file of its own in `folder`, flushed to the disk, then moves it to
/// `path`; on any failure that file is removed, so the cache name only ever holds a whole
/// download, also after a power cut.
std::expected<void, std::string> store(const std::string& folder, const std::string& path,
                                       std::string_view body) {
    auto made = platform::create_new_file_in(folder);
    if (!made) return std::unexpected(std::string("Failed to create file: ") + made.error());
    auto written = made->file->write(std::as_bytes(std::span(body.data(), body.size())));
    if (written) written = made->file->sync();
    if (written) written = made->file->close();
    made->file.reset();
    if (!written) {
        (void)platform::delete_file(made->path);
        return std::unexpected(std::string("Failed to write: ") + written.error());
    }
    if (auto moved = platform::rename_file(made->path, path); !moved) {
        (void)platform::delete_file(made->path);
        return std::unexpected(std::string("Failed to create file: ") + moved.error());
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> download_package(const CommandEnv& env,
                                                         std::string_view download_url,
                                                         std::string_view version) {
    if (is_refused_version(version)) {
        return std::unexpected(std::string("Invalid version: ") + std::string(version));
    }
    const std::optional<std::string> temp =
        env.temp_folder ? env.temp_folder : platform::temp_folder();
    if (!temp || temp->empty()) {
        return std::unexpected(
            std::string("Failed to create temp directory: no temporary folder is known"));
    }
    const std::string folder = platform::join(*temp, "vellomark-manager");
    // The cache must be the user's alone: a package or link planted there would be installed.
    if (auto made = platform::create_private_folders(folder); !made) {
        return std::unexpected(std::string("Failed to create temp directory: ") + made.error());
    }
    const std::string path =
        platform::join(folder, "Vellomark-MT5-EA_v" + std::string(version) + ".zip");
    if (platform::exists(path)) return path;

    auto response = net::send_request(download_url, {.trusted_roots_pem = env.trusted_roots_pem});
    if (!response) return std::unexpected(std::string("Download failed: ") + response.error());
    auto body = net::read_to_string(*response->body);
    response->body.reset();
    if (!body) return std::unexpected(std::string("Failed to read: ") + body.error().text);

    if (auto stored = store(folder, path, *body); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return path;
}

}  // namespace vellomark::package
