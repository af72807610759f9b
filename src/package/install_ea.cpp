#include "package/install_ea.h"

#include <memory>
#include <optional>
#include <vector>

#include "package/download_package.h"
#include "package/staged_files.h"
#include "platform/display_path.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "zip/zip_archive.h"

namespace vellomark::package {
namespace {

/// The package file as the archive reader sees it.
class PackageSource final : public zip::RandomAccessSource {
  public:
    explicit PackageSource(std::unique_ptr<platform::ReadableFile> file) : file_(std::move(file)) {}
    std::expected<std::uint64_t, std::string> size() override { return file_->size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        return file_->read_at(offset, out);
    }

  private:
    std::unique_ptr<platform::ReadableFile> file_;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

/// The last component of a relative path, either separator counting; a trailing separator
/// and "." components do not count. Nothing when there is none, or when it is "..".
std::optional<std::string> file_name_of(std::string_view path) {
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return std::string(*last);
}

bool is_installable(std::string_view name) {
    return name.size() >= 4 && (name.ends_with(".ex5") || name.ends_with(".dll"));
}

/// "C:..." would leave the Experts folder once appended to it.
bool starts_with_drive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

/// Steps 3 on, into the Experts folder opened before (or the error of opening it, which the
/// first entry to write meets).
std::expected<std::string, std::string> install_package(
    const CommandEnv& env, std::expected<std::unique_ptr<platform::Folder>, std::string>& experts,
    std::string_view download_url, std::string_view version) {
    auto package = open_cached_package(env, download_url, version);
    if (!package) return std::unexpected(package.error());
    auto file = package->folder->open_for_reading(package->name);
    if (!file) return std::unexpected("Failed to open ZIP: " + file.error());
    auto archive = zip::ZipArchive::open(std::make_unique<PackageSource>(std::move(*file)));
    if (!archive) {
        // Not a package the reader accepts (a web page stored in its place, say): it leaves the
        // cache, so the next installation of this version downloads it again.
        (void)package->folder->remove(package->name);
        return std::unexpected("Failed to read ZIP: " + archive.error());
    }

    std::vector<std::string> installed;
    // Made at the first entry to write: only then is the folder's lock taken.
    std::optional<StagedFiles> staged;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        // Every entry is got, and so checked, before its name is looked at.
        auto entry = archive->by_index(i);
        if (!entry) return std::unexpected("Failed to read entry: " + entry.error());
        const auto path = entry->safe_relative_path();
        if (!path) continue;
        auto name = file_name_of(*path);
        if (!name || !is_installable(*name) || starts_with_drive(*name)) continue;

        if (!experts) return std::unexpected("Failed to create " + *name + ": " + experts.error());
        if (!staged) staged.emplace(**experts);
        if (auto done = staged->stage(*entry, *name); !done) return std::unexpected(done.error());
        installed.push_back(std::move(*name));
    }
    if (installed.empty()) return std::unexpected(std::string("No EA files found in ZIP"));
    if (auto placed = staged->put_in_place(); !placed) return std::unexpected(placed.error());

    std::string answer = "Installed v" + std::string(version) + ": ";
    for (std::size_t i = 0; i < installed.size(); ++i) {
        if (i > 0) answer += ", ";
        answer += installed[i];
    }
    return answer;
}

}  // namespace

std::expected<std::string, std::string> download_and_install_ea(const CommandEnv& env,
                                                                std::string_view terminal_path,
                                                                std::string_view download_url,
                                                                std::string_view version) {
    const auto terminal = platform::resolve_display_path(terminal_path);  // the scan's own folder
    if (!terminal) return std::unexpected(terminal.error().text);
    const std::string path = platform::join(platform::join(*terminal, "MQL5"), "Experts");
    // Before the download, so the folder stays even when the download fails.
    if (!platform::exists(path)) {
        if (auto made = platform::create_folders(path); !made) {
            return std::unexpected("Failed to create Experts directory: " + made.error());
        }
    }
    // Opened once, without following a link; every file is made and placed inside this handle.
    auto experts = platform::open_folder(path);
    auto answer = install_package(env, experts, download_url, version);
    // Whatever the outcome, staging files of runs killed while they worked go now.
    if (experts && (*experts)->lock(false)) (*experts)->remove_staging_leftovers();
    return answer;
}

}  // namespace vellomark::package
