// What the loopback test servers send and log, apart from their sockets and TLS.
#include "net/support/http_reply.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vellomark::test {
namespace {

// Case-insensitive equality. Strings of different length compare unequal. The cast to unsigned
// char keeps tolower defined for bytes above 127.
bool equal_ci(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Codes not listed get "Status", so 418 goes out as "HTTP/1.1 418 Status".
std::string_view reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Splits the body into chunks of at most 4096 bytes, each preceded by its hex size. A 5000-byte
// body gives "1000\r\n" plus 4096 bytes, then "388\r\n" plus 904 bytes, then "0\r\n\r\n". An empty
// body gives only the terminator.
std::string chunked(std::string_view body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        const std::string_view piece = body.substr(at, 4096);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size;
        out += piece;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

}  // namespace

// Everything before the first '?'. Without one, find returns npos and the whole target is kept.
std::string path_of(std::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

Reply Reply::text(int status, std::string body) {
    return Reply{
        .status = status, .headers = {{"content-type", "text/plain"}}, .body = std::move(body)};
}

Reply Reply::redirect(int status, std::string location) {
    return Reply{.status = status, .headers = {{"location", std::move(location)}}};
}

// The method runs up to the first space and the target lies between the first and second spaces:
// "GET /a?b HTTP/1.1" gives "GET" and "/a?b".
ReceivedRequest parse_request(std::string head) {
    ReceivedRequest request{.head = std::move(head)};
    const std::string_view line =
        std::string_view(request.head).substr(0, request.head.find("\r\n"));
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    request.method = std::string(line.substr(0, first_space));
    request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
    return request;
}

void ReplyBook::on(std::string path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.insert_or_assign(std::move(path), std::move(reply));
}

// The request is logged before the lookup, so requests that got a 404 still show in requests() and
// hits(). The reply is returned by copy, so a later on() for the same path cannot change a reply
// already being sent.
Reply ReplyBook::take(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    log_.push_back(request);
    const auto it = replies_.find(path_of(request.target));
    return it != replies_.end() ? it->second : Reply{.status = 404};
}

std::vector<ReceivedRequest> ReplyBook::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t ReplyBook::hits(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(
        log_, [&](const ReceivedRequest& r) { return path_of(r.target) == path; }));
}

// Order of steps: before_answer, then the delay, then either raw bytes or head and body. A false
// return tells the caller to close the connection.
bool send_reply(std::string_view method, const Reply& reply,
                const std::function<bool(std::string_view)>& send,
                const std::function<bool(int)>& hold) {
    if (reply.before_answer) reply.before_answer();
    if (reply.delay.count() > 0 && !hold(static_cast<int>(reply.delay.count()))) return false;
    // A raw reply replaces everything and always ends the connection, whether or not the send
    // worked.
    if (!reply.raw.empty()) {
        send(reply.raw);
        return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    head += reason(reply.status);
    head += "\r\n";
    bool has_length = false;
    bool has_encoding = false;
    for (const auto& [name, value] : reply.headers) {
        // Header names are matched case-insensitively, so a test-given "Content-Length" also
        // suppresses the added one, even when its value disagrees with the body.
        has_length = has_length || equal_ci(name, "content-length");
        has_encoding = has_encoding || equal_ci(name, "transfer-encoding");
        head += name + ": " + value + "\r\n";
    }
    if (reply.framing == Reply::Framing::length && !has_length) {
        head += "content-length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    if (reply.framing == Reply::Framing::chunked && !has_encoding) {
        head += "transfer-encoding: chunked\r\n";
    }
    head += "\r\n";
    if (!send(head)) return false;
    // HEAD, 204 and 304 carry no body. The connection then stays open unless the framing is close.
    const bool no_body = method == "HEAD" || reply.status == 204 || reply.status == 304;
    if (no_body) return reply.framing != Reply::Framing::close;

    // cut_after and stall_after count bytes of this framed form, so with chunked framing they
    // include the chunk-size lines.
    std::string wire = reply.framing == Reply::Framing::chunked ? chunked(reply.body) : reply.body;
    if (reply.stall_after) {
        send(std::string_view(wire).substr(0, *reply.stall_after));
        // A negative wait lasts until the client goes away or the server stops.
        hold(-1);
        return false;
    }
    if (reply.cut_after) {
        send(std::string_view(wire).substr(0, *reply.cut_after));
        return false;
    }
    if (!send(wire)) return false;
    // With close framing, the body ends only when the connection does, so the caller must close.
    return reply.framing != Reply::Framing::close;
}

}  // namespace vellomark::test
