/*
 * Finds embedded files by a linear scan for an exact path, decompressing the file on each lookup,
 * and gathers the policy digests that apply to one page.
 */
#include "assets/web_asset_table.h"

#include "assets/brotli_decode.h"

namespace vellomark::assets {

std::optional<std::vector<std::uint8_t>> WebAssetTable::find_asset(std::string_view key) const {
    for (const AssetEntry& entry : entries_) {
        if (entry.path == key) {
            return brotli_decode(entry.stored);
        }
    }
    return std::nullopt;
}

std::vector<PolicyDigest> WebAssetTable::policy_digests(std::string_view page_path) const {
    // The global digests come first. Every page entry with a matching path then appends its own,
    // so duplicate page entries both contribute.
    std::vector<PolicyDigest> digests(global_digests_.begin(), global_digests_.end());
    for (const PageDigests& page : page_digests_) {
        if (page.page_path == page_path) {
            digests.insert(digests.end(), page.digests.begin(), page.digests.end());
        }
    }
    return digests;
}

}  // namespace vellomark::assets
