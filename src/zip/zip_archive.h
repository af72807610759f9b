/// @brief A ZIP archive opened from a random-access source: its entries by index.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "zip/buffer_pool.h"
#include "zip/decoders/decoder_states.h"
#include "zip/entry_info.h"
#include "zip/random_access_source.h"
#include "zip/zip_entry.h"

namespace vellomark::zip {

class ZipArchive {
  public:
    /// Finds the end record searching backwards from the end, then reads the whole central
    /// directory. The archive owns `source` and drops it with itself (also on failure).
    /// Errors: "invalid Zip archive: {}" or "i/o error: {}".
    [[nodiscard]] static std::expected<ZipArchive, std::string> open(
        std::unique_ptr<RandomAccessSource> source);

    /// Entries count from 0 in central-directory order; a later header with the same name
    /// took the earlier one's place.
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    /// What the directory says about entry `index` (less than size()).
    [[nodiscard]] const EntryInfo& info(std::size_t index) const { return entries_[index]; }

    /// Checks the entry (encryption, then its local header, then the method) and sets up
    /// its decoder; the content is first read by ZipEntry::read. The entry keeps the
    /// source alive, so it may outlive the archive.
    [[nodiscard]] std::expected<ZipEntry, std::string> by_index(std::size_t index);

  private:
    ZipArchive(std::shared_ptr<RandomAccessSource> source, std::vector<EntryInfo> entries)
        : source_(std::move(source)), entries_(std::move(entries)) {}

    std::shared_ptr<RandomAccessSource> source_;
    std::vector<EntryInfo> entries_;
    std::shared_ptr<BufferPool> buffers_ = std::make_shared<BufferPool>();
    std::shared_ptr<DecoderStates> states_ = std::make_shared<DecoderStates>();
};

}  // namespace vellomark::zip
