// The event bus as pages use it: listeners by name and target, emits, and the scripts that reach
// the page.
#include "shell/services/event_services.h"

#include <gtest/gtest.h>

#include "service_fixture.h"

namespace vellomark::shell::services {
namespace {

// Wires an EventBus into the service table with a runner that records each script instead of
// running it in a page, so tests compare the exact text each listener would receive.
struct EventFixture : ServiceFixture {
    EventFixture() {
        bus.set_runner([this](const std::string& script) { scripts.push_back(script); });
        // Page event services and app listener services share one bus, which the app-listener test
        // relies on.
        add_event_services(table, bus);
        add_app_listener_services(table, bus);
    }
    std::string delivery(int handler, const nlohmann::json& message) const {
        return "(function(){var g=window.__VELLOMARK__;if(g)g.core.runCallback(" +
               std::to_string(handler) + "," + message.dump(-1, ' ', true) + ");})();";
    }
    EventBus bus;
    std::vector<std::string> scripts;
};

TEST(EventServices, EmitsReachListenersByNameAndTarget) {
    EventFixture f;
    // With no target, this listener hears every emit of "ready".
    const auto anyone = f.value("event.listen", {{"event", "ready"}, {"handler", 11}});
    // The target can be an object with kind and label, or a bare label string, as for handler 13.
    const auto main_only = f.value(
        "event.listen",
        {{"event", "ready"}, {"handler", 12}, {"target", {{"kind", "Window"}, {"label", "main"}}}});
    const auto other =
        f.value("event.listen", {{"event", "ready"}, {"handler", 13}, {"target", "other"}});
    // A listener on another event name, which no emit below must reach.
    f.value("event.listen", {{"event", "elsewhere"}, {"handler", 14}});
    ASSERT_TRUE(anyone.is_number() && main_only.is_number() && other.is_number());

    // A broadcast returns null and reaches the three "ready" listeners in registration order.
    EXPECT_EQ(f.value("event.emit", {{"event", "ready"}, {"payload", {{"n", "\u2028</script>"}}}}),
              nullptr);
    const nlohmann::json payload{{"n", "\u2028</script>"}};
    EXPECT_EQ(f.scripts,
              (std::vector<std::string>{
                  f.delivery(11, {{"event", "ready"}, {"id", anyone}, {"payload", payload}}),
                  f.delivery(12, {{"event", "ready"}, {"id", main_only}, {"payload", payload}}),
                  f.delivery(13, {{"event", "ready"}, {"id", other}, {"payload", payload}})}));
    // U+2028 in the payload must appear only as an escape, never as raw bytes.
    EXPECT_EQ(f.scripts[0].find("\xe2\x80\xa8"), std::string::npos) << "non-ASCII is escaped";

    f.scripts.clear();
    // emit_to "main" reaches the untargeted listener and the one aimed at main, but not the one
    // aimed at "other".
    EXPECT_EQ(f.value("event.emit_to", {{"target", "main"}, {"event", "ready"}, {"payload", 1}}),
              nullptr);
    EXPECT_EQ(f.scripts,
              (std::vector<std::string>{
                  f.delivery(11, {{"event", "ready"}, {"id", anyone}, {"payload", 1}}),
                  f.delivery(12, {{"event", "ready"}, {"id", main_only}, {"payload", 1}})}));

    f.scripts.clear();
    EXPECT_EQ(f.value("event.unlisten", {{"event", "ready"}, {"eventId", anyone}}), nullptr);
    // Removing an already removed id also returns null rather than an error.
    EXPECT_EQ(f.value("event.unlisten", {{"event", "ready"}, {"eventId", anyone}}), nullptr);
    f.value("event.emit_to", {{"target", "main"}, {"event", "ready"}});
    // After the removal only handler 12 is left for "main".
    EXPECT_EQ(f.scripts.size(), 1u);
}

TEST(EventServices, AppListenersHearOnlyApplicationEvents) {
    EventFixture f;
    const auto id =
        f.value("app.register_listener", {{"event", "close-requested"}, {"handler", 5}});
    f.value("event.listen", {{"event", "close-requested"}, {"handler", 6}});
    ASSERT_TRUE(id.is_number());
    // Emitting to the app audience reaches handler 5, registered through app.register_listener,
    // but not handler 6 on the same name.
    ASSERT_TRUE(f.bus.emit(Audience::app, "close-requested", {{"label", "main"}}).has_value());
    EXPECT_EQ(
        f.scripts,
        (std::vector<std::string>{f.delivery(
            5, {{"event", "close-requested"}, {"id", id}, {"payload", {{"label", "main"}}}})}));
    EXPECT_EQ(f.value("app.remove_listener", {{"event", "close-requested"}, {"id", id}}), nullptr);
    f.scripts.clear();
    // Once removed, the app listener gets nothing.
    ASSERT_TRUE(f.bus.emit(Audience::app, "close-requested", nullptr).has_value());
    EXPECT_TRUE(f.scripts.empty());
}

TEST(EventServices, BadNamesAndArgumentsAreRefused) {
    EventFixture f;
    const std::string bad_name =
        "error: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
    // A space or an empty name is refused with the same message as the quote-and-paren name on the
    // emit line.
    EXPECT_EQ(f.value("event.listen", {{"event", "a b"}, {"handler", 1}}), bad_name);
    EXPECT_EQ(f.value("event.listen", {{"event", ""}, {"handler", 1}}), bad_name);
    EXPECT_EQ(f.value("event.emit", {{"event", "x');alert(1)//"}}), bad_name);
    // The handler must be a numeric callback id; the string "1" is refused.
    EXPECT_EQ(f.value("event.listen", {{"event", "a"}, {"handler", "1"}}),
              "error: invalid args `handler` for command `event.listen`: expected a callback id");
    EXPECT_EQ(f.value("event.emit_to", {{"event", "a"}}),
              "error: invalid args `target` for command `event.emit_to`: expected a label");
    // None of the refused calls left a listener on the bus.
    EXPECT_EQ(f.bus.size(), 0u);
}

}  // namespace
}  // namespace vellomark::shell::services
