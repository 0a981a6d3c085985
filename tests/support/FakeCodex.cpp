/*
 * Sets up a temporary home where a scripted fake codex comes first on PATH. The script, log and
 * pid file paths reach the fake through environment variables, so they must be set before any
 * codex is started. The fake writes what it received and its process ids to files in that home,
 * and the query methods read those files back.
 */
#include "support/FakeCodex.h"

#include "core/Platform/LocalFileStore.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace lumetra::testing {

FakeCodex::FakeCodex(const nlohmann::json& script) {
    m_bin = m_home.path() / "fake-bin";
    fs::create_directories(m_bin);
    fs::create_symlink(fs::path(LUMETRA_FIXTURES) / "fake-codex" / "codex", m_bin / "codex");
    // The fake's folder comes first, so it shadows any other codex on the path.
    m_home.setEnv("PATH", m_bin.string() + ":/usr/bin:/bin");
    m_home.setEnv("FAKE_CODEX_LOG", (m_home.path() / "fake-codex.log").string());
    m_home.setEnv("FAKE_CODEX_PIDS", (m_home.path() / "fake-codex.pids").string());
    setScript(script);
    // The log lines the tests look for need the data folder.
    LocalFileStore::ensureDirectories();
}

void FakeCodex::setScript(const nlohmann::json& script) {
    fs::path file = m_home.path() / "fake-codex.json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the environment variable points to it.
    std::ofstream(file) << script.dump();
    m_home.setEnv("FAKE_CODEX_SCRIPT", file.string());
}

void FakeCodex::removeFromPath() {
    fs::path empty = m_home.path() / "empty-bin";
    fs::create_directories(empty);
    // /usr/bin and /bin are searched anyway; neither holds a codex on the test machines.
    m_home.setEnv("PATH", empty.string());
}

std::vector<nlohmann::json> FakeCodex::received() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(m_home.path() / "fake-codex.log");
    std::string line;
    // A line that is not valid JSON becomes a discarded value instead of throwing, so one bad line
    // does not lose the rest. A missing log gives an empty list.
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

std::vector<std::string> FakeCodex::receivedMethods() const {
    std::vector<std::string> methods;
    for (const auto& message : received()) {
        // Discarded lines and JSON values that are not objects are skipped.
        if (!message.is_object())
            continue;
        // A line without a method shows as "?", so a response {"id":3} becomes "?[3]".
        std::string text = message.value("method", std::string("?"));
        if (message.contains("id"))
            text += "[" + message["id"].dump() + "]";
        methods.push_back(text);
    }
    return methods;
}

std::vector<int> FakeCodex::pids() const {
    std::vector<int> result;
    std::ifstream in(m_home.path() / "fake-codex.pids");
    int pid;
    // Reading stops at the first token that is not an integer.
    while (in >> pid)
        result.push_back(pid);
    return result;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so one that is already true returns at once
    // even with a zero timeout. Otherwise it is polled every 10 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool processExists(int pid) {
    // A /proc entry stays until the process is reaped, which is why a zombie counts.
    return fs::exists("/proc/" + std::to_string(pid));
}

} // namespace lumetra::testing
