#include "SelfTest/OAuthTestMode.h"

#include "Platform/ConsoleRunLoop.h"
#include "Providers/Claude/ClaudeOAuthUsage.h"
#include "SelfTest/ConsoleText.h"

#include <cstdio>

namespace lumetra::SelfTest {

int runOAuthTest() {
    ConsoleRunLoop loop;
    ClaudeOAuthUsage reader(loop);
    std::printf("credential in credentials file: %s\n", reader.readCredential() ? "true" : "false");
    std::fflush(stdout);
    bool finished = false;
    reader.fetch([&](std::vector<UsageSnapshot> rows) {
        auto status = reader.lastStatus();
        std::printf("status: %s\n", status ? status->label().c_str() : "—");
        for (const auto& row : rows)
            std::printf("  %s: used=%s reset=%s\n", rawString(row.windowKind).c_str(),
                        ConsoleText::wholePercent(row.usedPercent).c_str(),
                        row.resetAt ? formatISO8601(*row.resetAt).c_str() : "—");
        std::fflush(stdout);
        finished = true;
    });
    loop.runUntil([&] { return finished; }, Seconds(20));
    return 0;
}

} // namespace lumetra::SelfTest
