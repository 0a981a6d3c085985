#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Providers/ProviderHealth.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One quota source. The application state creates one per enabled provider and calls every member
// on the main thread; background work reports back to that thread before touching provider state.
class UsageProvider {
public:
    // Receives the readings the provider wants to report; an empty list just says something changed.
    // May be called from any thread. Readings reach the application through the snapshot journal, so a
    // provider appends them there before calling back.
    using UpdateCallback = std::function<void(std::vector<UsageSnapshot>)>;

    virtual ~UsageProvider() = default;

    virtual Provider provider() const = 0;
    // Whether the provider can work now (credential or tool present). Kept cheap or bounded.
    virtual bool isAvailable() const = 0;
    virtual ProviderHealth health() const = 0;
    // Why the provider has no quota reading, when it knows.
    virtual std::optional<std::string> unavailableQuotaReason() const { return std::nullopt; }

    // Begins polling. On an active provider this only replaces the callback.
    virtual void start(UpdateCallback onUpdate) = 0;
    // Ends polling; the callback is never called afterwards.
    virtual void stop() = 0;
    // Looks again, now, whether the provider has become usable.
    virtual void refreshAvailability() {}
    // Brackets a wipe of the local history.
    virtual void prepareForHistoryReset() {}
    virtual void refreshAfterHistoryReset() = 0;
};

} // namespace lumetra
