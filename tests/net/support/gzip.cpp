/*
 * Compresses a string into one gzip member with a single deflate call, throwing when setup or
 * compression fails.
 */
#include <zlib.h>

#include <stdexcept>

#include "net/support/http_server.h"

namespace vellomark::test {

std::string gzip(std::string_view data) {
    z_stream zs{};
    // 16 + window bits: a gzip wrapper around the deflate data.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives room for the whole output, so one Z_FINISH call completes it. The string
    // is then trimmed to total_out.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    // zlib's next_in is non-const, but deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace vellomark::test
