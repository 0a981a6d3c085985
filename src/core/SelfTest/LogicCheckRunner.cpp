/*
 * Prints a verdict line per check and counts failures, turns the count into an exit status at the
 * end, and runLogicChecks runs a whole catalogue callback between construction and finish.
 */
#include "core/SelfTest/LogicCheckRunner.h"

#include <ostream>

namespace lumetra::SelfTest {

void LogicCheckRunner::check(const std::string& name, bool passed) {
    m_out << (passed ? "PASS" : "FAIL") << " \u00B7 " << name << '\n';
    if (!passed)
        ++m_failures;
}

int LogicCheckRunner::finish() {
    if (m_failures > 0) {
        m_out << '\n' << m_failures << " logic test(s) FAILED.\n";
        return 1;
    }
    m_out << "\nAll logic tests passed.\n";
    return 0;
}

// The catalogue runs to its end before finish, since a failed check only raises the count.
int runLogicChecks(std::ostream& out, const std::function<void(LogicCheckRunner&)>& catalogue) {
    LogicCheckRunner run(out);
    catalogue(run);
    return run.finish();
}

} // namespace lumetra::SelfTest
