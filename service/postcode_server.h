// The bundled postcode service: answers result page requests from a catalogue over HTTP on 127.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "places/catalogue.h"
#include "service/request_log.h"

namespace service {

struct Answer
{
    int status = 200;
    std::string contentType;
    std::string body;
};

// The answer to GET /postcode/s with the given raw (still percent-encoded) query string.
Answer answerPageRequest(const places::Catalogue& catalogue, std::string_view rawQuery, RequestLog* log);

class PostcodeServer
{
public:
    // Connections being answered beyond this many have their requests refused with 503, until some close;
    // connections still sending their heads wait at the front door and count for nothing here.
    static constexpr unsigned kConnectionLimit = 400;

    // Both must outlive the server; log may be null.
    explicit PostcodeServer(const places::Catalogue& catalogue, RequestLog* log = nullptr);
    ~PostcodeServer();
    PostcodeServer(const PostcodeServer&) = delete;
    PostcodeServer& operator=(const PostcodeServer&) = delete;

    // Listens on 127.0.0.1 at port, or at a free port for 0; connections are accepted (and wait for
    // serve()) from then on, and only those of this process's user are answered. The port, or -1 when it
    // cannot listen, as when another program listens there.
    int listen(int port);

    // Answers requests until stop(); false when it was not listening.
    bool serve();

    // From any thread; serve() returns soon after.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace service
