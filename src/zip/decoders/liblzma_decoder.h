/// @brief What the LZMA and XZ decoders share: a liblzma stream driven piece by piece.
#pragma once

#include <lzma.h>

#include <string>
#include <string_view>

#include "zip/decoders/compressed_input.h"
#include "zip/decoders/decoder.h"

namespace vellomark::zip {

/// liblzma's verdict as text.
[[nodiscard]] std::string liblzma_error_text(lzma_ret status);

class LiblzmaDecoder : public Decoder {
  public:
    ~LiblzmaDecoder() override { lzma_end(&stream_); }
    LiblzmaDecoder(const LiblzmaDecoder&) = delete;
    LiblzmaDecoder& operator=(const LiblzmaDecoder&) = delete;

  protected:
    /// `truncated` is the text when the data ends inside the stream, `stuck` when liblzma
    /// can make no progress otherwise.
    LiblzmaDecoder(CompressedInput input, std::string_view truncated, std::string_view stuck)
        : input_(std::move(input)), truncated_(truncated), stuck_(stuck) {}
    /// Runs the initialised stream into `out`.
    [[nodiscard]] std::expected<std::size_t, std::string> decode(std::span<std::byte> out);

    InputBuffer input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;

  private:
    std::string_view truncated_;
    std::string_view stuck_;
    bool ended_ = false;
};

}  // namespace vellomark::zip
