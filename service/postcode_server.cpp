// HTTP glue of the bundled service on libmicrohttpd, an event-driven server: a connection costs a bounded
// piece of memory, not a thread, so slow or greedy clients cannot hold up the others' answers. Connections
// reach it through the front door, their heads whole; costly answers go to a lane of their own.
#include "service/postcode_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "places/query_reading.h"
#include "query/page_format.h"
#include "service/answer_lane.h"
#include "service/front_door.h"
#include "service/page_request.h"
#include "service/result_html.h"

namespace service {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
// Connections coming at once must not overflow the queue: the kernel drops the connection that finds it
// full, which the client retries only a second later. A burst of a thousand fits (the kernel may cap it).
constexpr int kListenBacklog = 1024;
// A head the front door lets in, its parsed fields and the answer's head fit here with room to spare.
constexpr std::size_t kConnectionMemory = 32 * 1024;
static_assert(kConnectionMemory >= 3 * FrontDoor::kHeadLimit);
// A request whose target is longer than this may cost more than an ordinary page and is answered in the
// lane of costly answers; an ordinary query of the window's three boxes is well below it.
constexpr std::size_t kQuickTargetLength = 256;
// Past this many open connections a request is answered 503; the server's own limit lies a little higher,
// so that the refusal can be said before connections are closed unanswered.
constexpr unsigned kRefusalMargin = 64;
// A connection that says nothing for this long is closed.
constexpr unsigned kIdleTimeoutSeconds = 10;
constexpr unsigned kMaxThreads = 4;

// Each connection's own record: the request target exactly as sent, since the server library decodes
// the query string too leniently to check it, and an answer worked out in the lane of costly answers.
struct ConnectionState
{
    std::string target;
    std::optional<Answer> answer;
};

// The query string exactly as sent.
std::string_view rawQueryOf(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return std::string_view();
    std::string_view query = target.substr(question + 1);
    return query.substr(0, query.find('#'));
}

bool hasBody(MHD_Connection* connection)
{
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool announcedLength = length != nullptr && std::strspn(length, "0") != std::strlen(length);
    return announcedLength || MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                          MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

MHD_Result queueAnswer(MHD_Connection* connection, const Answer& answer)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, std::string(query::kServerName).c_str());
    if (answer.status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    if (answer.status == MHD_HTTP_SERVICE_UNAVAILABLE)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    // One request a connection: the next head would reach the server without passing the front door.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

} // namespace

Answer answerPageRequest(const places::Catalogue& catalogue, std::string_view rawQuery, RequestLog* log)
{
    std::string error;
    const std::optional<PageRequest> request = parsePageRequest(rawQuery, error);
    if (!request)
        return {400, kPlainText, "Bad request: " + error + "\n"};
    if (log != nullptr)
        log->write(*request);
    return {
        200, kHtml,
        renderResultPage(request->places, places::match(catalogue, request->places), request->pageNumber)};
}

struct PostcodeServer::Impl
{
    Impl(const places::Catalogue& catalogue, RequestLog* log) : catalogue(catalogue), log(log) {}
    ~Impl()
    {
        if (listeningSocket >= 0)
            ::close(listeningSocket);
    }

    static void onConnection(void* self, MHD_Connection*, void** socketContext,
                             MHD_ConnectionNotificationCode code)
    {
        auto* impl = static_cast<Impl*>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            *socketContext = new ConnectionState;
            ++impl->openConnections;
        } else {
            delete static_cast<ConnectionState*>(*socketContext);
            --impl->openConnections;
        }
    }

    static void* onTarget(void*, const char* target, MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto* state = static_cast<ConnectionState*>(info->socket_context);
        state->target = target;
        return state;
    }

    // Called once the head is in, before any body is read: every request is answered at this point, so a
    // body is never read.
    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* path, const char* method,
                                const char*, const char*, size_t*, void** requestContext)
    {
        auto* impl = static_cast<Impl*>(self);
        auto* state = static_cast<ConnectionState*>(*requestContext);
        if (state->answer)
            return queueAnswer(connection, *state->answer);
        if (impl->openConnections > kConnectionLimit)
            return queueAnswer(connection, {503, kPlainText, "Too many connections, try again later\n"});
        if (hasBody(connection))
            return queueAnswer(connection, {413, kPlainText, "No request takes a body\n"});
        if (path != query::kPagePath)
            return queueAnswer(connection, {404, kPlainText, "Not found\n"});
        if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
            return queueAnswer(connection, {405, kPlainText, "Only GET and HEAD\n"});
        if (state->target.size() <= kQuickTargetLength)
            return queueAnswer(connection,
                               answerPageRequest(impl->catalogue, rawQueryOf(state->target), impl->log));
        // The connection waits, holding no thread, until the lane has its answer.
        MHD_suspend_connection(connection);
        const bool queued = impl->lane->submit([impl, state, connection] {
            state->answer = answerPageRequest(impl->catalogue, rawQueryOf(state->target), impl->log);
            MHD_resume_connection(connection);
        });
        if (!queued) {
            state->answer = Answer{503, kPlainText, "Busy with costly requests, try again later\n"};
            MHD_resume_connection(connection);
        }
        return MHD_YES;
    }

    const places::Catalogue& catalogue;
    RequestLog* log;
    std::unique_ptr<AnswerLane> lane;
    int listeningSocket = -1;
    std::atomic<unsigned> openConnections{0};
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopRequested = false;
};

PostcodeServer::PostcodeServer(const places::Catalogue& catalogue, RequestLog* log)
    : m_impl(std::make_unique<Impl>(catalogue, log))
{
}

PostcodeServer::~PostcodeServer() = default;

int PostcodeServer::listen(int port)
{
    if (m_impl->listeningSocket >= 0 || port < 0 || port > 65535)
        return -1;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return -1;
    // Lets the port be taken again while the last connections of a service before wait out their close;
    // two services never listen on one port, as nothing here asks for SO_REUSEPORT.
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, kListenBacklog) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        return -1;
    }
    m_impl->listeningSocket = socket;
    return ntohs(address.sin_port);
}

bool PostcodeServer::serve()
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    if (m_impl->listeningSocket < 0)
        return false;
    if (m_impl->stopRequested)
        return true;
    // A server without a thread pool of its own (the front door accepts for it) on each of a few cores;
    // the door deals the connections out in turn.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    std::vector<MHD_Daemon*> daemons;
    for (unsigned i = 0; i < threads; ++i) {
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET |
                MHD_ALLOW_SUSPEND_RESUME,
            0, nullptr, nullptr, &Impl::onRequest, m_impl.get(), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
            kConnectionMemory, MHD_OPTION_CONNECTION_LIMIT, (kConnectionLimit + kRefusalMargin) / threads,
            MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_NOTIFY_CONNECTION,
            &Impl::onConnection, m_impl.get(), MHD_OPTION_URI_LOG_CALLBACK, &Impl::onTarget, nullptr,
            MHD_OPTION_END);
        if (daemon != nullptr)
            daemons.push_back(daemon);
    }
    if (daemons.size() != threads) {
        for (MHD_Daemon* daemon : daemons)
            MHD_stop_daemon(daemon);
        return false;
    }
    m_impl->lane = std::make_unique<AnswerLane>();
    std::size_t next = 0;
    auto door = std::make_unique<FrontDoor>(
        m_impl->listeningSocket, [&daemons, &next](int socket, const sockaddr* address, socklen_t length) {
            MHD_add_connection(daemons[next], socket, address, length);
            next = (next + 1) % daemons.size();
        });
    m_impl->stopped.wait(lock, [this] { return m_impl->stopRequested; });
    lock.unlock();
    // No connection comes in any more, and every one waiting on the lane is answered, before the servers
    // close the rest.
    door.reset();
    m_impl->lane.reset();
    for (MHD_Daemon* daemon : daemons)
        MHD_stop_daemon(daemon);
    ::close(m_impl->listeningSocket);
    m_impl->listeningSocket = -1;
    return true;
}

void PostcodeServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopRequested = true;
    }
    m_impl->stopped.notify_all();
}

} // namespace service
