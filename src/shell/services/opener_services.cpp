/*
 * Registers two opener commands built from the given hooks. opener.open_url checks the URL, with
 * an optional program, through check_url before asking the app to open it.
 * opener.reveal_item_in_dir takes absolute paths only and answers later through `done` once the
 * reveal hook reports back.
 */
#include "shell/services/opener_services.h"

#include "shell/services/path_rules.h"

namespace vellomark::shell::services {

void add_opener_services(ServiceTable& table, OpenerHooks hooks) {
    table.add("opener.open_url",
              [check = hooks.check_url](const ServiceCall& call) -> ServiceResult {
                  auto url = call.args.text("url");
                  if (!url) return std::unexpected(url.error());
                  // "with" is optional; when given it must name a program as text.
                  auto program = call.args.optional_text("with");
                  if (!program) return std::unexpected(program.error());
                  // A refusal from check ends the call before anything opens.
                  if (auto allowed = check(*url, *program); !allowed)
                      return std::unexpected(allowed.error());
                  if (auto opened = call.app.open_with_default_program(*url); !opened) {
                      return std::unexpected(opened.error());
                  }
                  return nullptr;
              });
    table.add_later("opener.reveal_item_in_dir", [reveal = hooks.reveal](const ServiceCall& call,
                                                                         const ServiceDone& done) {
        auto paths = call.args.texts("paths");
        if (!paths) return done(std::unexpected(paths.error()));
        if (paths->empty())
            return done(std::unexpected(call.args.invalid("paths", "no path given")));
        // Every path is checked before reveal runs; the first path that is not absolute ends the
        // call.
        for (const auto& path : *paths) {
            if (!is_absolute(path)) {
                return done(std::unexpected(
                    call.args.invalid("paths", "`" + path + "` is not an absolute path")));
            }
        }
        // On success the callback answers null; otherwise it passes on the hook's error.
        reveal(*paths, call.app, [done](std::expected<void, std::string> shown) {
            if (!shown) return done(std::unexpected(shown.error()));
            done(nullptr);
        });
    });
}

}  // namespace vellomark::shell::services
