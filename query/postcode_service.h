// The postcode web service as the engine sees it: the query URL of a page, and an HTTP GET of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "query/stop_signal.h"
#include "query/text.h"

namespace query {

// The bounds of one transfer. The program keeps the defaults; tests shorten them to meet a hostile server's
// limits quickly.
struct TransferLimits
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{20000};
    long maxRedirects = 5;
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

class PostcodeService
{
public:
    // The first service built sets up the HTTP client library for the whole program, which must happen
    // before any thread makes a transfer: build one before starting them. Copies share the set-up.
    explicit PostcodeService(std::string baseUrl);

    std::string pageUrl(int32_t pageNumber, const Text& province, const Text& city, const Text& county) const;

    // The body's bytes whatever the status; empty when the host cannot be reached. A transfer that
    // breaks off, runs past a limit or is stopped keeps the bytes received until then.
    std::string get(const std::string& url) const;

    struct Transfer
    {
        std::string body;   // as get returns it
        bool whole = false; // the server's answer came to its end, within the limits and unstopped
    };
    Transfer transfer(const std::string& url) const;

    // Transfers of this service end at once when the signal is raised.
    void setStopSignal(std::shared_ptr<const StopSignal> stop) { m_stop = std::move(stop); }
    void setTransferLimits(const TransferLimits& limits) { m_limits = limits; }

private:
    std::string m_baseUrl;
    TransferLimits m_limits;
    std::shared_ptr<const StopSignal> m_stop;
};

} // namespace query
