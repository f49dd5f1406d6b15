// A client that misbehaves on purpose against a server on 127.0.0.1: many connections held open saying
// nothing or dripping a request head a byte a second, and requests whose head or body is far too large.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HostileClient
{
public:
    enum class Pace { Silent, ByteASecond };

    // What came of one oversized request.
    struct Exchange
    {
        std::string reply;    // what the server answered, up to its close or the time limit
        std::size_t sent = 0; // bytes taken in before the end: the server's reads and the buffers between
        bool closedByServer = false;
    };

    explicit HostileClient(int port);
    ~HostileClient();
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    // Opens count more connections and keeps them open until release(): silent, or sending a request
    // head one byte a second that never ends. Throws when a connection cannot be made.
    void hold(int count, Pace pace);
    // How many of the held connections the server has closed so far.
    int closedByServer() const;
    void release();

    // Sends the head, then bodyBytes of filler, as fast as the server takes them while reading its answer;
    // ends once the server has closed the connection, everything is sent, or the time limit has passed.
    Exchange push(const std::string& head, std::size_t bodyBytes, std::chrono::seconds limit) const;

private:
    void drip();

    int m_port;
    std::vector<int> m_silent;
    std::vector<int> m_dripping;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_dripper;
};
