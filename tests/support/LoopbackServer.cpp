/*
 * Binds a cpp-httplib server to a free loopback port and serves it on a background thread. That
 * thread is stopped and joined on destruction.
 */
#include "support/LoopbackServer.h"

#include <chrono>

namespace lumetra::testing {

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Waits until the listener runs, so a request sent right after start is accepted.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LoopbackServer::stop() {
    // Only a started server has a joinable thread, so stop does nothing before start or when
    // called a second time.
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

std::string LoopbackServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace lumetra::testing
