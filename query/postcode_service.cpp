// The service's query URL and the HTTP GET behind every result page, on libcurl.
#include "query/postcode_service.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "query/page_format.h"
#include "query/percent_encode.h"

namespace query {
namespace {

// Sent as the User-Agent header of every transfer by setOptions.
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// How long a transfer may go without looking at its stop signal.
constexpr int kStopCheckIntervalMs = 20;

// These deleters let unique_ptr release each libcurl object on every return path of transfer and
// perform, including the early returns.
struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// What appendToBody fills: the bytes received so far, and the most they may grow to, which
// transfer takes from TransferLimits::maxBodyBytes.
struct Body
{
    std::string bytes;
    std::size_t limit;
};

// This is libcurl's write callback, and each call brings size*count bytes. bytes never grows past
// limit, so room cannot wrap. On overflow the part that fits is kept, and the return value differs
// from length, which makes libcurl end the transfer with an error; perform then reports it as not
// whole. Example: limit 10, 8 held, 5 arriving: room is 2, 2 bytes are appended and 0 is returned.
size_t appendToBody(char* data, size_t size, size_t count, void* userData)
{
    auto* body = static_cast<Body*>(userData);
    const size_t length = size * count;
    const size_t room = body->limit - body->bytes.size();
    if (length > room) {
        body->bytes.append(data, room);
        return 0; // ends the transfer; what came so far is kept
    }
    body->bytes.append(data, length);
    return length;
}

// The HeaderList owns the list from its first node, so it is freed even when the second append
// fails.
HeaderList noCacheHeaders()
{
    curl_slist* list = curl_slist_append(nullptr, "Pragma: no-cache");
    if (list == nullptr)
        return nullptr;
    HeaderList headers(list);
    if (curl_slist_append(list, "Cache-Control: no-cache") == nullptr)
        return nullptr;
    return headers;
}

// Options are applied in order, and && stops at the first one libcurl refuses; false makes
// transfer give up with an empty result. An empty proxy and a no-proxy pattern of "*" keep
// environment proxies out. NOSIGNAL keeps timeouts from relying on signals in a threaded program.
// Redirects are limited to http and https, like the first request. libcurl keeps pointers to
// headers and body, so both must outlive the transfer.
bool setOptions(CURL* easy, const std::string& url, const TransferLimits& limits, curl_slist* headers,
                Body& body)
{
    const bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                     static_cast<long>(limits.connectTimeout.count())) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                                     static_cast<long>(limits.totalTimeout.count())) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendToBody) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    return ok;
}

// Drives the transfer through a multi handle so that a raised stop signal ends it within a few
// milliseconds, whatever the server does. True when the transfer came to its end without an error.
bool perform(CURL* easy, const StopSignal* stop)
{
    // A multi handle lets the loop wake at least every kStopCheckIntervalMs to look at the stop
    // signal, which a single blocking easy perform would not allow.
    MultiHandle multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return false;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0)
            break;
        if (stop != nullptr && stop->requested())
            break;
        if (curl_multi_poll(multi.get(), nullptr, 0, kStopCheckIntervalMs, nullptr) != CURLM_OK)
            break;
    }
    // A transfer counts as whole only when a CURLMSG_DONE message for this handle carries
    // CURLE_OK. A loop left on stop, or on a multi error, ends before such a message is read, so
    // whole stays false.
    bool whole = false;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            whole = message->data.result == CURLE_OK;
    }
    // The easy handle leaves the multi handle here, before the multi handle is cleaned up at
    // return; the EasyHandle in transfer frees it afterwards.
    curl_multi_remove_handle(multi.get(), easy);
    return whole;
}

} // namespace

PostcodeService::PostcodeService(std::string baseUrl) : m_baseUrl(std::move(baseUrl))
{
    // The one set-up of libcurl, which is not safe to run while another thread uses it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    while (!m_baseUrl.empty() && m_baseUrl.back() == '/')
        m_baseUrl.pop_back();
}

std::string PostcodeService::pageUrl(int32_t pageNumber, const Text& province, const Text& city,
                                     const Text& county) const
{
    // Example: page 3 with an empty county gives
    // <base>/postcode/s?q=&pn=3&prov=%..&city=%..&county=. A value percentEncode cannot convert is
    // sent as an empty parameter.
    return m_baseUrl + std::string(kPagePath) + "?q=&pn=" + std::to_string(pageNumber) +
           "&prov=" + percentEncode(province) + "&city=" + percentEncode(city) +
           "&county=" + percentEncode(county);
}

std::string PostcodeService::get(const std::string& url) const
{
    return transfer(url).body;
}

PostcodeService::Transfer PostcodeService::transfer(const std::string& url) const
{
    // A stop raised before the start gives an empty, not-whole result without touching the
    // network.
    if (m_stop && m_stop->requested())
        return {};
    Body body{std::string(), m_limits.maxBodyBytes};
    EasyHandle easy(curl_easy_init());
    HeaderList headers = noCacheHeaders();
    // Each set-up failure gives the same empty, not-whole Transfer as an unreachable host.
    if (!easy || !headers || !setOptions(easy.get(), url, m_limits, headers.get(), body))
        return {};
    // The body is returned even when not whole, so callers keep what arrived before a stop, an
    // error or the size limit.
    const bool whole = perform(easy.get(), m_stop.get());
    return {std::move(body.bytes), whole};
}

} // namespace query
