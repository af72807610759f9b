/// @brief Reading a page-service call's arguments by key, with the rejection texts the page sees.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::shell::services {

/// The arguments object of one call. Every reader answers the value or the whole
/// "invalid args `{key}` for command `{command}`: {reason}" text.
class ServiceArgs {
  public:
    ServiceArgs(std::string_view command, std::string_view payload, bool is_bytes);
    /// For tests and for handlers that build arguments of their own.
    ServiceArgs(std::string_view command, nlohmann::json args);

    [[nodiscard]] std::string_view command() const { return command_; }
    [[nodiscard]] bool has(std::string_view key) const;  ///< present and not null

    [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(
        std::string_view key) const;
    [[nodiscard]] std::expected<bool, std::string> boolean(std::string_view key) const;
    [[nodiscard]] std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    [[nodiscard]] std::expected<double, std::string> number(std::string_view key) const;
    /// A resource id: a number, or a resource object of the page that holds it under "rid".
    [[nodiscard]] std::expected<std::uint32_t, std::string> resource(std::string_view key) const;
    /// A list of numbers 0..255 (what the page sends for a Uint8Array).
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> bytes(
        std::string_view key) const;
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> texts(
        std::string_view key) const;
    /// The raw value under `key` (null when absent).
    [[nodiscard]] const nlohmann::json& value(std::string_view key) const;
    /// The text under `key` when given, else `fallback`.
    [[nodiscard]] std::expected<std::string, std::string> text_or(std::string_view key,
                                                                  std::string_view fallback) const;
    /// The label a window or web-view command is aimed at: "label" when given, else `caller`.
    [[nodiscard]] std::expected<std::string, std::string> label_or(std::string_view caller) const;

    [[nodiscard]] std::string invalid(std::string_view key, std::string_view reason) const;

  private:
    [[nodiscard]] std::expected<const nlohmann::json*, std::string> find(
        std::string_view key) const;
    [[nodiscard]] std::string wrong_type(std::string_view key, const nlohmann::json& value,
                                         std::string_view expected) const;

    std::string command_;
    nlohmann::json args_;
    bool is_bytes_ = false;
};

}  // namespace vellomark::shell::services
