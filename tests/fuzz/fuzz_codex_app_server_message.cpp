// A line from the Codex app-server child: parsed as the client parses it, its rate-limit payload (a
// reply's "result" or an update's "params") decoded, and the snapshots the provider makes of it.
// The client itself only answers lines from the reader of a live child, so the decoding it hands them
// to is what is fuzzed here.
#include "FuzzSupport.h"

#include "core/Providers/Codex/CodexRateLimitModels.h"

#include <nlohmann/json.hpp>

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    const nlohmann::json message = nlohmann::json::parse(fuzz::text(data, size), nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return 0;
    const Date now = std::chrono::system_clock::now();
    for (const char* member : {"result", "params"}) {
        auto found = message.find(member);
        if (found == message.end())
            continue;
        if (auto payload = CodexRateLimitsPayload::decode(*found))
            for (const auto& bucket : payload->allBuckets())
                (void)CodexParsing::snapshots(bucket, now);
    }
    return 0;
}
