#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

constexpr std::string_view kCorrupt = "corrupt deflate stream";

/// zlib's state and its 32 KiB window, reset for each entry instead of made again.
struct InflateState final : DecoderState {
    // Raw deflate: a ZIP entry carries no zlib header.
    InflateState() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~InflateState() override {
        if (ready) inflateEnd(&stream);
    }
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;

    z_stream stream{};
    bool ready = false;
};

class InflateDecoder final : public Decoder {
  public:
    InflateDecoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states)
        : output_(input.take_buffer()),
          input_(std::move(input)),
          state_(DecoderStates::take<InflateState>(states)),
          stream_(state_->stream) {
        ready_ = state_->ready && inflateReset(&stream_) == Z_OK;
    }

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (start_ == end_) {
            if (failure_) {
                return std::unexpected(*failure_);
            }
            inflate_more();
            if (start_ == end_ && failure_) {
                return std::unexpected(*failure_);
            }
        }
        const std::size_t n = std::min(out.size(), end_ - start_);
        std::memcpy(out.data(), output_.get() + start_, n);
        start_ += n;
        return n;
    }

  private:
    /// zlib runs its fast loop only while it has room for a long match, and copies every
    /// call's output into its window: given the caller's 8 KiB pieces directly it spends a
    /// sixth more time than with 64 KiB at once. So it fills a buffer of its own, handed out
    /// in the caller's pieces. A failure comes after the bytes decoded before it.
    void inflate_more() {
        start_ = end_ = 0;
        if (!ready_) {
            failure_ = std::string(kCorrupt);
            return;
        }
        stream_.next_out = reinterpret_cast<Bytef*>(output_.get());
        stream_.avail_out = static_cast<uInt>(kOutputSize);
        while (stream_.avail_out > 0 && !ended_) {
            if (auto filled = input_.fill(); !filled) {
                failure_ = filled.error();
                break;
            }
            const auto pending = input_.pending();
            if (pending.empty()) {
                failure_ = std::string(kCorrupt);  // the data ends inside the stream
                break;
            }
            // zlib's interface is not const-correct; it never writes through next_in.
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(pending.data()));
            stream_.avail_in = static_cast<uInt>(pending.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            input_.consume(pending.size() - stream_.avail_in);
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                failure_ = std::string(kCorrupt);
                break;
            }
        }
        end_ = kOutputSize - stream_.avail_out;
    }

    static constexpr std::size_t kOutputSize = BufferPool::kSize;
    BufferPool::Buffer output_;
    InputBuffer input_;
    std::size_t start_ = 0;  ///< first byte of output_ not yet given out
    std::size_t end_ = 0;
    std::optional<std::string> failure_;
    DecoderStates::Lent<InflateState> state_;
    z_stream& stream_;
    bool ready_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_inflate_decoder(CompressedInput input,
                                              const std::shared_ptr<DecoderStates>& states) {
    return std::make_unique<InflateDecoder>(std::move(input), states);
}

}  // namespace vellomark::zip
