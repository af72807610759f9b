// The origin a page's address stands for, and whether it is one of the bridge's callers: scheme,
// host and port must all agree.
#include "shell/page_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellomark::shell {
namespace {

TEST(PageOrigin, TheBridgeGoesOnlyToDocumentsOfItsCallers) {
    const std::vector<std::string> callers = {"app://localhost", "http://127.0.0.1:8443",
                                              "https://manager.vellomark.com"};
    struct Case {
        const char* url;
        bool caller;
    };
    const Case cases[] = {
        {"app://localhost/index.html", true},
        {"http://127.0.0.1:8443/terminals?x=1#top", true},
        {"https://manager.vellomark.com/", true},
        {"https://manager.vellomark.com:443/a", true},  // the scheme's own port
        {"http://127.0.0.1:8444/", false},              // the same host, another port
        {"http://127.0.0.1/", false},
        {"https://127.0.0.1:8443/", false},  // another scheme
        {"https://manager.vellomark.com:8443/", false},
        {"http://manager.vellomark.com/", false},
        {"https://manager.vellomark.com.evil.example/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_origin_of(c.url, callers), c.caller) << c.url;
    }
}

}  // namespace
}  // namespace vellomark::shell
