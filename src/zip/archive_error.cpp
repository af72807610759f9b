/*
 * Builds the reader's error texts by putting a fixed category prefix before the given detail; the
 * three helpers differ only in that prefix.
 */
#include "zip/archive_error.h"

namespace vellomark::zip {

namespace {
std::string with_prefix(std::string_view prefix, std::string_view what) {
    std::string text(prefix);
    text += what;
    return text;
}
}  // namespace

std::string invalid_archive(std::string_view what) {
    return with_prefix("invalid Zip archive: ", what);
}
std::string unsupported_archive(std::string_view what) {
    return with_prefix("unsupported Zip archive: ", what);
}
std::string io_error(std::string_view what) { return with_prefix("i/o error: ", what); }

}  // namespace vellomark::zip
