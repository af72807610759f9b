#include <zlib.h>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

constexpr std::string_view kCorrupt = "corrupt deflate stream";

class InflateDecoder final : public Decoder {
  public:
    explicit InflateDecoder(CompressedInput input) : input_(std::move(input)) {
        // Raw deflate: a ZIP entry carries no zlib header.
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    }
    ~InflateDecoder() override {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }
    InflateDecoder(const InflateDecoder&) = delete;
    InflateDecoder& operator=(const InflateDecoder&) = delete;

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (!ready_) {
            return std::unexpected(std::string(kCorrupt));
        }
        if (ended_) {
            return 0;
        }
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        while (stream_.avail_out == out.size()) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            if (pending.empty()) {
                return std::unexpected(std::string(kCorrupt));  // the data ends inside the stream
            }
            // zlib's interface is not const-correct; it never writes through next_in.
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(pending.data()));
            stream_.avail_in = static_cast<uInt>(pending.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            input_.consume(pending.size() - stream_.avail_in);
            if (status == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return std::unexpected(std::string(kCorrupt));
            }
        }
        return out.size() - stream_.avail_out;
    }

  private:
    InputBuffer input_;
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_inflate_decoder(CompressedInput input) {
    return std::make_unique<InflateDecoder>(std::move(input));
}

}  // namespace vellomark::zip
