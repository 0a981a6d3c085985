#pragma once

#include "core/Platform/Clock.h"
#include "core/Platform/WaitClock.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumetra {

// Google Antigravity's model-group quota as its command-line tool reports it. Shown, never journaled
// or forecast, so it is a plain value rather than a provider.
class AntigravityUsage {
public:
    struct Bucket {
        enum class Window { fiveHour, weekly };
        Window window = Window::fiveHour;
        double remaining = 0; // fraction of the window's quota left, 0 ... 1
        std::optional<Date> reset;

        static std::string_view rawValue(Window window) {
            return window == Window::fiveHour ? "5h" : "weekly";
        }
        bool operator==(const Bucket&) const = default;
    };

    struct Group {
        std::string name;            // trimmed, never empty, unique within one reading
        std::vector<Bucket> buckets; // one or two, the five-hour bucket first
        bool operator==(const Group&) const = default;
    };

    enum class Kind { unavailable, current, loading };

    static AntigravityUsage unavailable(std::string message);
    static AntigravityUsage current(std::vector<Group> groups);
    static AntigravityUsage loading();

    Kind kind() const;
    // The sentence for the user when unavailable, else empty.
    const std::string& message() const;
    // The groups when current, else empty.
    const std::vector<Group>& groups() const;

    // Finds the tool, checks that it knows the quota command and runs it. Blocks for seconds: never call
    // it on the main thread. Never returns loading. The tool's time-outs run on `clock`.
    static AntigravityUsage read(const WaitClock& clock = WaitClock::real());
    // The tool's standard output: current or unavailable.
    static AntigravityUsage parse(std::string_view output, Date now = std::chrono::system_clock::now());

    // The reading without the partner-model group unless it is wanted.
    AntigravityUsage forDashboard(bool showPartnerModels) const;
    // The smallest remaining fraction of `window` over every group, ignoring windows already reset.
    std::optional<double> lowestRemaining(Bucket::Window window, Date now) const;

    bool operator==(const AntigravityUsage&) const = default;

private:
    struct Unavailable {
        std::string message;
        bool operator==(const Unavailable&) const = default;
    };
    struct Current {
        std::vector<Group> groups;
        bool operator==(const Current&) const = default;
    };
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    explicit AntigravityUsage(std::variant<Unavailable, Current, Loading> value)
        : m_value(std::move(value)) {}

    std::variant<Unavailable, Current, Loading> m_value;
};

} // namespace lumetra
