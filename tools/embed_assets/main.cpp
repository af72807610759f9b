// vellomark-embed-assets DIST_FOLDER OUTPUT_CPP: turns a front-end build into the embedded table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "asset_folder.h"
#include "brotli_encode.h"
#include "policy_digest.h"
#include "table_source.h"

namespace {

// Prints the message with the tool's name and returns 1, so main can return the result directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "vellomark-embed-assets: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vellomark::embed;
    // A wrong argument count exits with 2, which keeps usage errors apart from failures, which
    // return 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: vellomark-embed-assets DIST_FOLDER OUTPUT_CPP\n");
        return 2;
    }
    const std::filesystem::path output = argv[2];
    auto files = read_asset_folder(argv[1]);
    if (!files) {
        return fail(files.error());
    }
    std::vector<StoredFile> stored;
    std::vector<std::string> digests;
    // Files are processed in table order, so digests holds the scripts alone, in that same order.
    for (const AssetFile& file : *files) {
        if (is_script(file)) {
            // The digest is taken over the uncompressed script bytes.
            auto digest = sha256_policy_source(file.bytes);
            if (!digest) {
                return fail(digest.error());
            }
            digests.push_back(std::move(*digest));
        }
        auto compressed = brotli_encode(file.bytes);
        if (!compressed) {
            return fail(compressed.error() + " for " + file.path);
        }
        // Only the compressed bytes are kept for the table.
        stored.push_back({.path = file.path, .stored = std::move(*compressed)});
    }

    // Written beside the target and renamed, so an interrupted build leaves no half source.
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << table_source(stored, digests);
        // The stream is closed before it is checked, so errors during the final flush also count
        // as a failed write.
        out.close();
        if (!out) {
            return fail("cannot write " + partial.string());
        }
    }
    std::error_code error;
    // The rename replaces any existing output with the finished file.
    std::filesystem::rename(partial, output, error);
    if (error) {
        return fail("cannot rename " + partial.string() + ": " + error.message());
    }
    return 0;
}
