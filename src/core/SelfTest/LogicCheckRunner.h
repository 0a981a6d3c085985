#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace lumetra::SelfTest {

// Prints one verdict line per logic check and counts the failures; a failed check never stops the run.
class LogicCheckRunner final {
public:
    explicit LogicCheckRunner(std::ostream& out) : m_out(out) {}

    // "PASS · name" or "FAIL · name". A fixture that cannot be built is reported the same way, as a
    // failure under its own name in place of the checks that need it.
    void check(const std::string& name, bool passed);
    std::int64_t failures() const { return m_failures; }
    // Prints the summary after an empty line and gives the exit status: 1 after any failure, else 0.
    int finish();

private:
    std::ostream& m_out;
    std::int64_t m_failures = 0;
};

// Runs a catalogue of checks from the start and prints its summary; the exit status.
int runLogicChecks(std::ostream& out, const std::function<void(LogicCheckRunner&)>& catalogue);

} // namespace lumetra::SelfTest
