#pragma once

#include "support/TempHome.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumetra::testing {

// A fresh HOME whose PATH starts with a folder holding the scripted fake `codex` (see
// tests/fixtures/fake-codex/codex for the script format).
class FakeCodex {
public:
    explicit FakeCodex(const nlohmann::json& script = nlohmann::json::object());

    TempHome& home() { return m_home; }
    void setScript(const nlohmann::json& script);
    // Every line the fakes received, in order.
    std::vector<nlohmann::json> received() const;
    // Methods of the received lines (with the id in brackets for requests), e.g. "initialize[1]".
    std::vector<std::string> receivedMethods() const;
    // Process ids of every fake started so far.
    std::vector<int> pids() const;
    // Takes `codex` off the search path (PATH keeps only an empty folder).
    void removeFromPath();

private:
    TempHome m_home;
    std::filesystem::path m_bin;
};

// Waits in real time until `done` holds; false after the time-out.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Whether the process exists at all (a zombie counts).
bool processExists(int pid);

} // namespace lumetra::testing
