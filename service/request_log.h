// One line per answered page request, for tests and for anyone curious what the client sends.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

#include "service/page_request.h"

namespace service {

class RequestLog
{
public:
    // Appends to the file; check isOpen().
    explicit RequestLog(const std::string& path);

    bool isOpen() const { return m_file.is_open(); }

    // UTC time, pn as sent, and the three decoded values, tab-separated and flushed at once. A line that
    // cannot be written (a full disk) is said on standard error, once until writing works again.
    void write(const PageRequest& request);

private:
    std::mutex m_mutex;
    std::string m_path;
    std::ofstream m_file;
    bool m_failing = false;
};

} // namespace service
