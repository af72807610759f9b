/// @brief The embedded front end: constant Brotli streams by exact path, plus the policy digests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vellomark::assets {

enum class DigestKind { script, style };

/// A source that a content-security policy would list, e.g. "'sha256-...'".
struct PolicyDigest {
    DigestKind kind = DigestKind::script;
    std::string_view text;
};

/// One embedded file: its exact path ("/index.html") and its stored (compressed) bytes.
struct AssetEntry {
    std::string_view path;
    std::span<const std::uint8_t> stored;
};

/// The digests kept for one page path.
struct PageDigests {
    std::string_view page_path;
    std::span<const PolicyDigest> digests;
};

/// Refers to constant data (normally in the program image) and copies nothing; any thread may
/// read it, since nothing in it ever changes.
class WebAssetTable {
  public:
    constexpr WebAssetTable(std::span<const AssetEntry> entries,
                            std::span<const PolicyDigest> global_digests,
                            std::span<const PageDigests> page_digests = {}) noexcept
        : entries_(entries), global_digests_(global_digests), page_digests_(page_digests) {}

    /// The entry whose path equals `key` byte for byte, decompressed anew into a buffer of its
    /// own; nothing when no entry has that path or its stream does not decode.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const;

    /// Every entry in table order, still compressed.
    [[nodiscard]] constexpr std::span<const AssetEntry> list_assets() const noexcept {
        return entries_;
    }

    /// The global digests followed by those kept for `page_path`.
    [[nodiscard]] std::vector<PolicyDigest> policy_digests(std::string_view page_path) const;

  private:
    std::span<const AssetEntry> entries_;
    std::span<const PolicyDigest> global_digests_;
    std::span<const PageDigests> page_digests_;
};

}  // namespace vellomark::assets
