// The program's start-up with a context build that fails, as a defect of the build would.
#include "app/run.h"

int main() {
    vellomark::run(
        [](std::string_view) -> std::expected<vellomark::AppContext, std::string> {
            return std::unexpected("the granted table does not build: invalid URL pattern");
        },
        vellomark::build_run_settings());
    return 0;
}
