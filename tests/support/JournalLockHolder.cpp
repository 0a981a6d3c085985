#include "support/JournalLockHolder.h"

#include "Utilities/Shell.h"

#include <chrono>
#include <string>
#include <thread>

namespace lumetra::testing {

namespace {

const char* const kHoldLock = R"(
import fcntl, os, sys, time
journal, marker, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
fd = os.open(journal + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(fd, fcntl.LOCK_EX)
open(marker, "w").close()
time.sleep(seconds)
)";

} // namespace

JournalLockHolder::JournalLockHolder(const std::filesystem::path& journal, double seconds)
    : m_marker(journal.parent_path() / "lock-held") {
    auto python3 = Shell::which("python3");
    if (!python3)
        return;
    std::filesystem::remove(m_marker);
    m_run = std::make_unique<ScriptRun>(std::vector<std::string>{*python3, "-c", kHoldLock, journal.string(),
                                                                 m_marker.string(), std::to_string(seconds)},
                                        "");
    for (int i = 0; i < 1000 && m_run->running() && !std::filesystem::exists(m_marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_held = std::filesystem::exists(m_marker);
}

void JournalLockHolder::waitForRelease() {
    if (m_run)
        m_run->wait();
}

} // namespace lumetra::testing
