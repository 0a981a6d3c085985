#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace lumetra::testing {

// A cpp-httplib server on 127.0.0.1 and a free port, listening on its own thread for one test.
// Register handlers on server() before calling start().
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    // Binds and starts listening; returns false when no port could be bound.
    bool start();
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace lumetra::testing
