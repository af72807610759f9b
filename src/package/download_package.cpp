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
/// `name`; on any failure that file is removed, so the cache name only ever holds a whole
/// download, also after a power cut.
std::expected<void, std::string> store(platform::Folder& folder, const std::string& name,
                                       std::string_view body) {
    // Held while the staging file exists, so that no other run takes it for a leftover. A file
    // system without such locks is still written to; its leftovers are then left alone.
    (void)folder.lock(true);
    auto made = folder.create_staging_file();
    if (!made) return std::unexpected(std::string("Failed to create file: ") + made.error());
    auto written = made->file->write(std::as_bytes(std::span(body.data(), body.size())));
    if (written) written = made->file->sync();
    if (written) written = made->file->close();
    made->file.reset();
    if (!written) {
        (void)folder.remove(made->name);
        return std::unexpected(std::string("Failed to write: ") + written.error());
    }
    if (auto moved = folder.rename(made->name, name); !moved) {
        (void)folder.remove(made->name);
        return std::unexpected(std::string("Failed to create file: ") + moved.error());
    }
    folder.unlock();
    return {};
}

}  // namespace

std::expected<CachedPackage, std::string> open_cached_package(const CommandEnv& env,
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
    const std::string folder_path = platform::join(*temp, "vellomark-manager");
    // The cache must be the user's alone: a package or link planted there would be installed.
    if (auto made = platform::create_private_folders(folder_path); !made) {
        return std::unexpected(std::string("Failed to create temp directory: ") + made.error());
    }
    // Checked again on the handle every later step goes through. Something that is no folder
    // was left in place above: it fails when the download is stored.
    auto folder = platform::open_private_folder(folder_path);
    const std::string name = "Vellomark-MT5-EA_v" + std::string(version) + ".zip";
    if (folder) {
        // A download killed while it was stored left its staging file.
        if ((*folder)->lock(false)) (*folder)->remove_staging_leftovers();
        (*folder)->unlock();
        if ((*folder)->has(name)) {
            return CachedPackage{.folder = std::move(*folder),
                                 .name = name,
                                 .path = platform::join(folder_path, name)};
        }
    }

    auto response = net::send_request(download_url, {.trusted_roots_pem = env.trusted_roots_pem});
    if (!response) return std::unexpected(std::string("Download failed: ") + response.error());
    auto body = net::read_to_string(*response->body);
    response->body.reset();
    if (!body) return std::unexpected(std::string("Failed to read: ") + body.error().text);

    if (!folder) return std::unexpected(std::string("Failed to create file: ") + folder.error());
    if (auto stored = store(**folder, name, *body); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return CachedPackage{
        .folder = std::move(*folder), .name = name, .path = platform::join(folder_path, name)};
}

std::expected<std::string, std::string> download_package(const CommandEnv& env,
                                                         std::string_view download_url,
                                                         std::string_view version) {
    auto package = open_cached_package(env, download_url, version);
    if (!package) return std::unexpected(std::move(package.error()));
    return std::move(package->path);
}

}  // namespace vellomark::package
