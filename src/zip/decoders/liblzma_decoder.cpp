/*
 * Turns liblzma status codes into text and runs a liblzma stream shared by the LZMA and XZ
 * decoders. Compressed input is pulled until liblzma writes at least one byte or the stream ends.
 * A stopped stream is reported with the caller's truncated_ or stuck_ text.
 */
#include "zip/decoders/liblzma_decoder.h"

namespace vellomark::zip {

std::string liblzma_error_text(lzma_ret status) {
    switch (status) {
        case LZMA_DATA_ERROR:
            return "lzma data error";
        case LZMA_OPTIONS_ERROR:
            return "invalid options";
        case LZMA_FORMAT_ERROR:
            return "stream/file format not recognized";
        case LZMA_MEMLIMIT_ERROR:
            return "memory limit reached";
        case LZMA_MEM_ERROR:
            return "can't allocate memory";
        case LZMA_NO_CHECK:
            return "no integrity check was available";
        case LZMA_UNSUPPORTED_CHECK:
            return "liblzma not built with check support";
        default:
            return "liblzma internal error";
    }
}

std::expected<std::size_t, std::string> LiblzmaDecoder::decode(std::span<std::byte> out) {
    if (ended_) {
        return 0;
    }
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream_.avail_out = out.size();
    // The loop runs only while nothing has been written, so a call returns as soon as liblzma
    // produces any output.
    while (stream_.avail_out == out.size()) {
        if (auto filled = input_.fill(); !filled) {
            return std::unexpected(filled.error());
        }
        const auto pending = input_.pending();
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(pending.data());
        stream_.avail_in = pending.size();
        // Empty pending input means the compressed data is used up, and LZMA_FINISH lets liblzma
        // end the stream or report it cut short.
        const lzma_ret status = lzma_code(&stream_, pending.empty() ? LZMA_FINISH : LZMA_RUN);
        input_.consume(pending.size() - stream_.avail_in);
        if (status == LZMA_STREAM_END) {
            ended_ = true;
            break;
        }
        const bool no_output = stream_.avail_out == out.size();
        // With no input left and no output, an OK or BUF_ERROR status means the data ended inside
        // the stream.
        if ((status == LZMA_OK || status == LZMA_BUF_ERROR) && pending.empty() && no_output) {
            return std::unexpected(std::string(truncated_));
        }
        // BUF_ERROR while input was still offered means liblzma can make no progress.
        if (status == LZMA_BUF_ERROR) {
            return std::unexpected(std::string(stuck_));
        }
        if (status != LZMA_OK) {
            return std::unexpected(liblzma_error_text(status));
        }
    }
    return out.size() - stream_.avail_out;
}

}  // namespace vellomark::zip
