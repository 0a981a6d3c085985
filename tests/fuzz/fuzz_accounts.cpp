// "accounts.json" as the remembered accounts load it.
#include "FuzzSupport.h"

#include "core/Accounts/AccountRegistry.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    const auto url = fuzz::scratchFolder() / "accounts" / "accounts.json";
    // Cleared first so nothing from an earlier input remains.
    std::filesystem::remove_all(url.parent_path());
    fuzz::writeFile(url, fuzz::text(data, size));
    AccountRegistry registry(url);
    const Date now = std::chrono::system_clock::now();
    // The lookups for both providers and the prune at 30 then walk whatever entries the registry
    // loaded, not just the parse.
    for (Provider provider : {Provider::claude, Provider::codex})
        (void)registry.inactive(provider, std::nullopt);
    registry.prune(30, now);
    return 0;
}
