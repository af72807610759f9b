#include "app/setup_main_window.h"

namespace vellomark {

std::expected<void, std::string> setup_main_window(shell::ShellApp& app) {
    if (app.find_window("main") == nullptr) {
        return std::unexpected("expected window \"main\" to exist when the setup hook runs, but it is absent");
    }
    return {};
}

}  // namespace vellomark
