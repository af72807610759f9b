#include "shell/local_origin.h"

#include "url/url_parser.h"

namespace vellomark::shell {

bool is_local_page_url(std::string_view url) {
    const auto parsed = url::parse_url(url);
    return parsed && parsed->scheme == kLocalScheme && parsed->host == "localhost" &&
           !parsed->port && parsed->username.empty() && parsed->password.empty();
}

}  // namespace vellomark::shell
