// A line from the Codex app-server child, handled by the client as if the child had written it.
#include "FuzzSupport.h"

#include "core/Providers/Codex/CodexAppServerClient.h"
#include "core/Providers/Codex/CodexProcessManager.h"
#include "core/Providers/Codex/CodexRateLimitModels.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    static auto client = [] {
        auto made = CodexAppServerClient::create(CodexProcessManager::create());
        made->setOnRateLimits([](const CodexRateLimitsPayload& payload) {
            const Date now = std::chrono::system_clock::now();
            if (payload.rateLimits)
                (void)CodexParsing::snapshots(*payload.rateLimits, now);
            if (payload.rateLimitsByLimitId)
                for (const auto& [id, bucket] : *payload.rateLimitsByLimitId)
                    (void)CodexParsing::snapshots(bucket, now);
        });
        made->setOnRateLimitsError([](const std::string&) {});
        made->setOnLoginCompleted([] {});
        return made;
    }();
    client->handle(std::string(fuzz::text(data, size)));
    return 0;
}
