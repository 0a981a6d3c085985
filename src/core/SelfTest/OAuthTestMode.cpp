/*
 * Checks Claude Code's credential and performs one account-usage read, for "--oauthtest". It
 * refuses an unreadable credential file with 1, then prints whether a credential was read. It
 * starts an asynchronous fetch whose callback prints the status and each window's use and reset. A
 * console run loop is driven until the callback sets a flag or twenty seconds pass.
 */
#include "core/SelfTest/OAuthTestMode.h"

#include "core/Platform/ConsoleRunLoop.h"
#include "core/Providers/Claude/ClaudeCredentialSource.h"
#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/SelfTest/ConsoleText.h"

#include <ostream>

namespace lumetra::SelfTest {

int runOAuthTest(std::ostream& out) {
    // An unreadable credential would read as none, and the account read as signed out.
    if (auto problem =
            ConsoleInput::unreadableIfThere("Claude Code credential", ClaudeCredentialFile::path())) {
        out << *problem << "\n";
        return 1;
    }
    ConsoleRunLoop loop;
    ClaudeOAuthUsage reader(loop);
    out << "credential in credentials file: " << (reader.readCredential() ? "true" : "false") << "\n";
    // Flushed before the fetch so the credential line shows even if the read never completes.
    out.flush();
    bool finished = false;
    // The callback captures out, reader and finished by reference; they all outlive runUntil,
    // which is the only place the callback can run.
    reader.fetch([&](std::vector<UsageSnapshot> rows) {
        auto status = reader.lastStatus();
        out << "status: " << (status ? status->label() : "—") << "\n";
        for (const auto& row : rows)
            out << "  " << rawString(row.windowKind)
                << ": used=" << ConsoleText::wholePercent(row.usedPercent)
                << " reset=" << (row.resetAt ? formatISO8601(*row.resetAt) : "—") << "\n";
        out.flush();
        finished = true;
    });
    // After a timeout nothing more is printed and the status is still 0.
    loop.runUntil([&] { return finished; }, Seconds(20));
    return 0;
}

} // namespace lumetra::SelfTest
