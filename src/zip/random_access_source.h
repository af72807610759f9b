/// @brief Where an archive's bytes come from: a size and reads by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vellomark::zip {

/// The reader pulls everything through this, so it never holds an archive whole and does not
/// care whether the bytes sit in a file or in memory. Errors are the system's own text.
class RandomAccessSource {
  public:
    virtual ~RandomAccessSource() = default;
    [[nodiscard]] virtual std::expected<std::uint64_t, std::string> size() = 0;
    /// Reads up to `out.size()` bytes at `offset`; fewer only at the end of the source.
    [[nodiscard]] virtual std::expected<std::size_t, std::string> read_at(
        std::uint64_t offset, std::span<std::byte> out) = 0;
};

/// Bytes held in memory, for tests and small archives built on the fly.
class MemorySource final : public RandomAccessSource {
  public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] std::expected<std::uint64_t, std::string> size() override;
    [[nodiscard]] std::expected<std::size_t, std::string> read_at(
        std::uint64_t offset, std::span<std::byte> out) override;

  private:
    std::string bytes_;
};

}  // namespace vellomark::zip
