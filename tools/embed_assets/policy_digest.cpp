/*
 * Computes the SHA-256 digest of the given bytes through OpenSSL's EVP interface and formats it as
 * a content-security-policy source expression, 'sha256-' followed by the Base64 digest, in single
 * quotes.
 */
#include "policy_digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace vellomark::embed {
namespace {

// The context is freed on every return path, including the failure path.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

std::expected<std::string, std::string> sha256_policy_source(std::span<const std::uint8_t> plain) {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context{EVP_MD_CTX_new()};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    // A failed allocation or any failed digest step gives the same single error.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), plain.data(), plain.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &digest_size) != 1) {
        return std::unexpected("SHA-256 digest failed");
    }
    // Base64 of n bytes takes 4 * ceil(n / 3) characters, plus the terminating NUL.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    // EVP_EncodeBlock writes a NUL after the text but returns the length without it; a 32-byte
    // SHA-256 digest gives 4 * 11 = 44 characters.
    const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
    return "'sha256-" +
           std::string(reinterpret_cast<const char*>(base64.data()),
                       static_cast<std::size_t>(length)) +
           "'";
}

}  // namespace vellomark::embed
