/*
 * Looks for a Copilot token from the gh CLI and then from the Copilot credential files, fetches
 * the quota with it, and prints the premium-request reading, the reason there is no gauge, or the
 * fetch error. Only an unreadable token file ends the probe with status 1.
 */
#include "core/SelfTest/CopilotProbeMode.h"

#include "core/Providers/Copilot/CopilotQuota.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/Utilities/NumberFormatting.h"

#include <ostream>

namespace lumetra::SelfTest {

namespace {

std::string dateText(const std::optional<Date>& date) {
    return date ? formatISO8601(*date) : "—";
}

// Characters, not bytes: what a person counting the token would get.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a multi-byte
    // character counts once; for example, "é" is two bytes and one count.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

int runCopilotProbe(std::ostream& out) {
    auto token = CopilotQuota::ghCliToken();
    // The Copilot file token is tried only when the gh CLI gives none.
    if (!token)
        token = CopilotQuota::copilotFileToken();
    if (!token) {
        // A token file that cannot be read is not the same as no token.
        for (const auto& file : CopilotQuota::copilotTokenFiles()) {
            if (auto problem = ConsoleInput::unreadableIfThere("Copilot token file", file)) {
                out << *problem << "\n";
                return 1;
            }
        }
        out << "no token found — need either the Copilot CLI credential\n"
            << "(~/.config/github-copilot/{apps,hosts}.json) or `gh auth login`\n";
        out.flush();
        return 0;
    }
    out << "token found (len " << characterCount(*token) << ") — never printed\n";
    out.flush();

    auto result = CopilotQuota::fetch(*token);
    // The result holds either a FetchError or a Quota; a failed fetch still exits with 0.
    if (auto* error = std::get_if<CopilotQuota::FetchError>(&result)) {
        out << "fetch failed: " << error->message << "\n";
    } else {
        const auto& quota = std::get<CopilotQuota::Quota>(result);
        if (const UsageSnapshot* r = quota.reading()) {
            out << "premium requests: used=" << NumberFormatting::percent(r->usedPercent)
                << " window=" << rawString(r->windowKind) << " reset=" << dateText(r->resetAt)
                << " plan=" << r->planType.value_or("—") << "\n";
        } else {
            // A quota without a reading prints its reason instead.
            out << "no gauge: " << quota.reason() << "\n";
        }
    }
    out.flush();
    return 0;
}

} // namespace lumetra::SelfTest
