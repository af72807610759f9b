/// @brief Decodes a gzip body (one member or several in a row) as it is read.
#pragma once

#include <zlib.h>

#include <array>
#include <memory>

#include "common/byte_source.h"

namespace vellomark::net {

class GzipSource final : public ByteSource {
  public:
    explicit GzipSource(std::unique_ptr<ByteSource> inner);
    ~GzipSource() override;
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    /// An empty body reads as empty; members in a row decode as one stream, and anything after
    /// a member that is not the start of another one fails the read.
    [[nodiscard]] std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override;

  private:
    [[nodiscard]] StreamError data_error() const;

    std::unique_ptr<ByteSource> inner_;
    z_stream zs_{};
    gz_header header_{};
    bool initialised_ = false;
    bool in_member_ = false;
    std::size_t members_ = 0;
    bool ended_ = false;
    std::array<std::byte, 16 * 1024> input_{};
};

}  // namespace vellomark::net
