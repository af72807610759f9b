// The program's own start-up, pointed at loopback servers and fixture folders instead of the
// build's addresses, so the real-window tests send nothing off the machine:
//   loopback_program REMOTE_MANAGER_URL PORTAL_URL ROAMING_FOLDER TEMP_FOLDER [PAGE_SCRIPT_FILE]
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/run.h"
#include "app_context/app_context.h"

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::cerr
            << "usage: loopback_program REMOTE_MANAGER_URL PORTAL_URL ROAMING TEMP [SCRIPT]\n";
        return 2;
    }
    auto settings = vellomark::build_run_settings();
    settings.remote_manager_url = argv[1];
    settings.env.portal_url = argv[2];
    settings.env.roaming_folder = argv[3];
    settings.env.temp_folder = argv[4];
    if (argc == 6) {
        std::ifstream in(argv[5], std::ios::binary);
        settings.extra_page_scripts.emplace_back(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>());
    }
    vellomark::run(vellomark::create_app_context, settings);
    return 0;
}
