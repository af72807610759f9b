#include <bzlib.h>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

std::string bzip2_error_text(int status) {
    switch (status) {
        case BZ_DATA_ERROR_MAGIC:
            return "bzip2: bz2 header missing";
        case BZ_SEQUENCE_ERROR:
            return "bzip2: sequence of operations invalid";
        case BZ_PARAM_ERROR:
            return "bzip2: invalid parameters";
        default:
            return "bzip2: invalid data";
    }
}

class Bzip2Decoder final : public Decoder {
  public:
    explicit Bzip2Decoder(CompressedInput input) : input_(std::move(input)) {
        init_status_ = BZ2_bzDecompressInit(&stream_, 0, 0);
    }
    ~Bzip2Decoder() override {
        if (init_status_ == BZ_OK) {
            BZ2_bzDecompressEnd(&stream_);
        }
    }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (init_status_ != BZ_OK) {
            return std::unexpected(bzip2_error_text(init_status_));
        }
        if (ended_) {
            return 0;
        }
        stream_.next_out = reinterpret_cast<char*>(out.data());
        stream_.avail_out = static_cast<unsigned>(out.size());
        while (stream_.avail_out == out.size()) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            // bzlib's interface is not const-correct; it never writes through next_in.
            stream_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(pending.data()));
            stream_.avail_in = static_cast<unsigned>(pending.size());
            const int status = BZ2_bzDecompress(&stream_);
            input_.consume(pending.size() - stream_.avail_in);
            if (status == BZ_STREAM_END) {
                ended_ = true;
                break;
            }
            if (status != BZ_OK) {
                return std::unexpected(bzip2_error_text(status));
            }
            if (pending.empty() && stream_.avail_out == out.size()) {
                return std::unexpected(std::string("decompression not finished but EOF reached"));
            }
        }
        return out.size() - stream_.avail_out;
    }

  private:
    InputBuffer input_;
    bz_stream stream_{};
    int init_status_ = BZ_OK;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder(CompressedInput input) {
    return std::make_unique<Bzip2Decoder>(std::move(input));
}

}  // namespace vellomark::zip
