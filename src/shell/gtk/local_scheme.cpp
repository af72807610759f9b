/*
 * Turns the serve callback's answer for a custom-scheme request into a WebKit response. A missing
 * callback or an empty answer finishes the request with a not-found error; otherwise the body,
 * status, content type and headers are copied into a scheme response.
 */
#include "shell/gtk/local_scheme.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <vector>

#include "shell/glib_ptr.h"

namespace vellomark::shell {

void answer_local_request(
    WebKitURISchemeRequest* request,
    const std::function<std::optional<LocalResponse>(std::string_view url)>& serve) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto response = serve ? serve(uri != nullptr ? uri : "") : std::nullopt;
    if (!response) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The body is moved to the heap so the GBytes can point at it without copying. Its free
    // function deletes the vector once the last reference is dropped, which may be one the stream
    // still holds after this returns.
    auto* body = new std::vector<std::uint8_t>(std::move(response->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response->status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace vellomark::shell
