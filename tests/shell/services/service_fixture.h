// A service table driven as the router drives it, with a shell that has no window.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/services/service_table.h"

namespace vellomark::shell::services {

class NoWindowApp final : public ShellApp {
  public:
    ShellWindow* find_window(std::string_view) override { return nullptr; }
    std::expected<void, std::string> open_with_default_program(std::string_view url) override {
        opened.emplace_back(url);
        return {};
    }
    std::vector<std::string> opened;
};

struct ServiceFixture {
    PageReply call(const std::string& name, const nlohmann::json& args) {
        return std::get<PageReply>(table.run(PageCall{.name = name,
                                                      .payload = args.dump(),
                                                      .window_label = "main",
                                                      .webview_label = "main",
                                                      .page_url = "app://localhost/index.html"},
                                             app));
    }
    /// The answer's value, or the rejection text prefixed with "error: ".
    nlohmann::json value(const std::string& name, const nlohmann::json& args) {
        const auto reply = call(name, args);
        const auto json = nlohmann::json::parse(reply.json);
        return reply.ok ? json : nlohmann::json("error: " + json.get<std::string>());
    }
    ServiceTable table;
    NoWindowApp app;
};

}  // namespace vellomark::shell::services
