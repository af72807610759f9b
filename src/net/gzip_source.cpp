#include "net/gzip_source.h"

#include <string_view>

namespace vellomark::net {

GzipSource::GzipSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {
    // 16 + window bits: a gzip wrapper only, no zlib or raw stream.
    initialised_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
    if (initialised_) inflateGetHeader(&zs_, &header_);
}

GzipSource::~GzipSource() {
    if (initialised_) inflateEnd(&zs_);
}

StreamError GzipSource::data_error() const {
    // done is 1 once a whole gzip header has been read, -1 when the magic was wrong.
    if (header_.done != 1) return {.text = "invalid gzip header"};
    const std::string_view message = zs_.msg != nullptr ? zs_.msg : "";
    if (message == "incorrect data check" || message == "incorrect length check") {
        return {.text = "corrupt gzip stream does not have a matching checksum"};
    }
    return {.text = "corrupt deflate stream"};
}

std::expected<std::size_t, StreamError> GzipSource::read(std::span<std::byte> out) {
    if (!initialised_) return std::unexpected(StreamError{.text = "out of memory"});
    if (ended_ || out.empty()) return 0;
    zs_.next_out = reinterpret_cast<Bytef*>(out.data());
    zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
    const uInt room = zs_.avail_out;
    while (zs_.avail_out == room && !ended_) {
        if (zs_.avail_in == 0) {
            auto n = inner_->read(input_);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n == 0) {
                // The body may end before the first member or right after a member, never
                // inside one.
                if (in_member_) {
                    return std::unexpected(StreamError{.text = "unexpected end of gzip stream"});
                }
                ended_ = true;
                break;
            }
            zs_.next_in = reinterpret_cast<Bytef*>(input_.data());
            zs_.avail_in = static_cast<uInt>(*n);
        }
        if (!in_member_) {
            // Whatever follows a member must be another member (concatenated gzip is one body).
            if (members_ > 0) {
                inflateReset(&zs_);
                header_ = gz_header{};
                inflateGetHeader(&zs_, &header_);
            }
            in_member_ = true;
            ++members_;
        }
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            in_member_ = false;
        } else if (rc == Z_DATA_ERROR) {
            return std::unexpected(data_error());
        } else if (rc == Z_MEM_ERROR) {
            return std::unexpected(StreamError{.text = "out of memory"});
        }
    }
    return room - zs_.avail_out;
}

}  // namespace vellomark::net
