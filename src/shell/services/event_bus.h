/// @brief The page-level event bus: listeners registered by pages, events emitted by pages or
/// natively.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::shell::services {

/// Page events (event.listen) and application events (app.register_listener) are kept apart.
enum class Audience { page, app };

class EventBus {
  public:
    /// Runs a script in the page that holds the listeners' callbacks.
    using ScriptRunner = std::function<void(const std::string& script)>;

    void set_runner(ScriptRunner runner) { runner_ = std::move(runner); }

    /// The new listener's id. `target` limits it to events sent to that label (or to everyone).
    [[nodiscard]] std::expected<std::uint32_t, std::string> listen(
        Audience audience, std::string_view event, std::optional<std::string> target,
        std::uint64_t handler);
    /// False when no such listener was registered.
    bool unlisten(Audience audience, std::string_view event, std::uint32_t id);
    /// Calls each matching listener's callback in the page with {event, id, payload}. With a
    /// `target`, only listeners for everyone or for that label hear it.
    [[nodiscard]] std::expected<void, std::string> emit(
        Audience audience, std::string_view event, const nlohmann::json& payload,
        std::optional<std::string_view> target = {});
    /// The page that held the callbacks is gone.
    void clear() { listeners_.clear(); }
    [[nodiscard]] std::size_t size() const { return listeners_.size(); }

  private:
    struct Listener {
        Audience audience;
        std::string event;
        std::optional<std::string> target;
        std::uint64_t handler;
        std::uint32_t id;
    };
    std::vector<Listener> listeners_;
    std::uint32_t next_id_ = 1;
    ScriptRunner runner_;
};

/// An event name holds only letters, digits, '-', '/', ':' and '_', and is not empty.
[[nodiscard]] std::expected<void, std::string> check_event_name(std::string_view event);

}  // namespace vellomark::shell::services
