/*
 * Reads quota per model group from a command-line tool and turns it into groups of five-hour and
 * weekly buckets. read finds the executable on the search path or in the user's local bin folder,
 * probes its help to check it has the usage command, then runs it with JSON output and hands the
 * text to parse. parse decodes the reply strictly, trims group names and keeps the first group of
 * each name. It keeps only unambiguous, plausible buckets and returns an unavailable value with a
 * message for the user when nothing is left. A value holds one of three alternatives; forDashboard
 * and lowestRemaining act only on the current one.
 */
#include "core/Providers/Antigravity/AntigravityUsage.h"

#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/Paths.h"
#include "core/Platform/Text.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONFileText.h"
#include "core/Utilities/JSONLines.h"
#include "core/Utilities/Shell.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <unistd.h>

namespace lumetra {

namespace {

using Json = nlohmann::json;

constexpr auto kProbeTimeout = std::chrono::seconds(3);
constexpr auto kReadTimeout = std::chrono::seconds(12);

constexpr const char* kNotInstalled = "Install the Antigravity CLI and sign in to check quota.";
constexpr const char* kOutdated = "Update the Antigravity CLI to check quota in Lumetra.";
constexpr const char* kReadFailed = "Couldn\u2019t refresh quota. Check the Antigravity CLI and try again.";
constexpr const char* kUnreadable =
    "Couldn\u2019t read quota. Check that you\u2019re signed in to the Antigravity CLI.";
constexpr const char* kNoQuota = "Antigravity reported no quota for this account.";
constexpr const char* kNoVisibleQuota = "No quota reported for visible model groups.";
// Compared with a group name after Unicode lowercasing, so any capitalisation of this name
// matches.
constexpr const char* kPartnerGroup = "claude and gpt models";

// A bucket as the reply gives it: the share and the reset time may each be absent or null.
struct ReplyBucket {
    std::string window;
    std::optional<double> remainingFraction;
    std::optional<std::string> resetTime;
};

struct ReplyGroup {
    std::string name;
    std::vector<ReplyBucket> buckets;
};

// The reply's shape is strict: a missing required member or a wrong type rejects all of it.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::vector<ReplyGroup>> decodeReply(std::string_view text) {
    Json root = JSONFileText::parse(text);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const Json* status = member(root, "status");
    const Json* turns = member(root, "num_turns");
    const Json* command = member(root, "command");
    // Any status but the exact string SUCCESS rejects the whole reply.
    if (!status || !status->is_string() || status->get_ref<const std::string&>() != "SUCCESS")
        return std::nullopt;
    // An integer member: 0 and 0.0 are the same number, anything else is refused.
    if (!turns || !turns->is_number() || turns->get<double>() != 0)
        return std::nullopt;
    if (!command || !command->is_object())
        return std::nullopt;
    const Json* data = member(*command, "data");
    if (!data || !data->is_object())
        return std::nullopt;
    const Json* groups = member(*data, "groups");
    if (!groups || !groups->is_array())
        return std::nullopt;
    std::vector<ReplyGroup> result;
    for (const Json& group : *groups) {
        if (!group.is_object())
            return std::nullopt;
        const Json* name = member(group, "name");
        const Json* buckets = member(group, "buckets");
        if (!name || !name->is_string() || !buckets || !buckets->is_array())
            return std::nullopt;
        ReplyGroup decoded{name->get<std::string>(), {}};
        for (const Json& bucket : *buckets) {
            if (!bucket.is_object())
                return std::nullopt;
            const Json* window = member(bucket, "window");
            if (!window || !window->is_string())
                return std::nullopt;
            ReplyBucket b{window->get<std::string>(), std::nullopt, std::nullopt};
            // Null and absent are treated alike; a present value of any other type rejects the
            // whole reply, not just this bucket.
            if (const Json* fraction = member(bucket, "remaining_fraction");
                fraction && !fraction->is_null()) {
                if (!fraction->is_number())
                    return std::nullopt;
                b.remainingFraction = fraction->get<double>();
            }
            if (const Json* reset = member(bucket, "reset_time"); reset && !reset->is_null()) {
                if (!reset->is_string())
                    return std::nullopt;
                b.resetTime = reset->get<std::string>();
            }
            decoded.buckets.push_back(std::move(b));
        }
        result.push_back(std::move(decoded));
    }
    return result;
}

// An internet date-time with a zone, with or without fractional seconds; nothing else.
std::optional<Date> parseResetTime(const std::string& text) {
    // Text that parses as a plain number is refused first, so a bare number is never taken as a
    // date, whatever parseDate would accept.
    if (Text::parseDouble(text))
        return std::nullopt;
    return JSONLines::parseDate(text);
}

// Whitespace and line breaks in the Unicode sense: space separators, tab, the line and paragraph
// separators and the ASCII breaks. A name made only of no-break spaces is as empty as one of blanks.
bool isBlank(UChar32 c) {
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           u_charType(c) == U_SPACE_SEPARATOR;
}

// Walks code points inward from each end with ICU's UTF-8 macros and stops at the first one that
// is not blank. Example: a no-break space, "Pro" and a line feed give "Pro".
std::string trimmedName(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // c is negative for an ill-formed sequence; the scan stops there, so invalid bytes stay in
        // the name rather than being cut through.
        if (c < 0 || !isBlank(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // U8_PREV steps back one code point without passing start, so the backward scan never
        // crosses the forward one.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isBlank(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Both checks are needed because a directory can also pass the execute-permission test.
    return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

} // namespace

AntigravityUsage AntigravityUsage::unavailable(std::string message) {
    return AntigravityUsage(Unavailable{std::move(message)});
}
AntigravityUsage AntigravityUsage::current(std::vector<Group> groups) {
    return AntigravityUsage(Current{std::move(groups)});
}
AntigravityUsage AntigravityUsage::loading() {
    return AntigravityUsage(Loading{});
}

AntigravityUsage::Kind AntigravityUsage::kind() const {
    // Any alternative other than the two checked here is reported as loading.
    if (std::holds_alternative<Unavailable>(m_value))
        return Kind::unavailable;
    if (std::holds_alternative<Current>(m_value))
        return Kind::current;
    return Kind::loading;
}

// Values that are not unavailable get a reference to a function-local static empty string, which
// stays valid after the call.
const std::string& AntigravityUsage::message() const {
    static const std::string empty;
    auto* u = std::get_if<Unavailable>(&m_value);
    return u ? u->message : empty;
}

const std::vector<AntigravityUsage::Group>& AntigravityUsage::groups() const {
    static const std::vector<Group> empty;
    auto* c = std::get_if<Current>(&m_value);
    return c ? c->groups : empty;
}

AntigravityUsage AntigravityUsage::read(const WaitClock& clock) {
    // The search-path lookup wins; the per-user location is tried only when it finds nothing.
    std::optional<std::string> tool = Shell::which("agy");
    if (!tool) {
        auto local = Paths::home() / ".local/bin/agy";
        if (isExecutableFile(local))
            tool = local.string();
    }
    if (!tool)
        return unavailable(kNotInstalled);

    // A tool that prints without end is stopped by the run's output limit: its answer is unreadable.
    auto probe = Shell::run(*tool, {"usage", "--help"}, kProbeTimeout, clock);
    // Output past the limit is reported as unreadable before the exit status is looked at, because
    // cut-off help text cannot be judged.
    if (probe && probe->outputTooLong)
        return unavailable(kUnreadable);
    // A failed run, a nonzero exit or help text without the usage line all count as an outdated
    // tool. Both output streams are searched because the help text may go to either.
    if (!probe || probe->status != 0 ||
        !Text::contains(probe->output + probe->errorOutput, "Show account quota usage"))
        return unavailable(kOutdated);

    // The log file is pointed at /dev/null, which discards the tool's log for this run.
    auto reading = Shell::run(*tool, {"--log-file", "/dev/null", "usage", "--json"}, kReadTimeout, clock);
    if (reading && reading->outputTooLong)
        return unavailable(kUnreadable);
    if (!reading || reading->status != 0)
        return unavailable(kReadFailed);
    return parse(reading->output);
}

AntigravityUsage AntigravityUsage::parse(std::string_view output, Date now) {
    auto reply = decodeReply(output);
    if (!reply)
        return unavailable(kUnreadable);

    std::vector<Group> groups;
    std::set<std::string> taken;
    for (const ReplyGroup& replyGroup : *reply) {
        std::string name = trimmedName(replyGroup.name);
        // Blank names, and names already taken once trimmed, are skipped, so the first group of a
        // name wins: "Pro" followed by " Pro" keeps only the first.
        if (name.empty() || !taken.insert(name).second)
            continue;
        Group group{name, {}};
        // Windows are tried in this fixed order, so a group's five-hour bucket always comes before
        // its weekly one; buckets with any other window string are ignored.
        for (Bucket::Window window : {Bucket::Window::fiveHour, Bucket::Window::weekly}) {
            const ReplyBucket* match = nullptr;
            int count = 0;
            for (const ReplyBucket& b : replyGroup.buckets) {
                if (b.window == Bucket::rawValue(window)) {
                    match = &b;
                    ++count;
                }
            }
            // Two buckets for one window are ambiguous: show neither.
            if (count != 1 || !match->remainingFraction)
                continue;
            // Reached only with exactly one matching bucket that has a share; a single bucket
            // without a share was skipped above with no log line.
            double remaining = *match->remainingFraction;
            std::optional<Date> reset;
            if (match->resetTime)
                reset = parseResetTime(*match->resetTime);
            // The same plausibility rule as every provider's readings: a share outside 0 ... 1 (or not a
            // number) or a reset far from now drops the bucket, with one log line.
            const char* problem = nullptr;
            // Written as a negation so that NaN fails both comparisons and counts as out of range.
            // Example: 1.2 and -0.1 are dropped, while 0 and 1 are kept.
            if (!(remaining >= 0 && remaining <= 1))
                problem = "remaining fraction out of range";
            else if (reset && !ReadingPlausibility::plausibleReset(*reset, now))
                problem = "reset time out of range";
            if (problem) {
                AppLogger::shared().warn("Dropped an implausible antigravity " +
                                         std::string(Bucket::rawValue(window)) + " reading: " + problem);
                continue;
            }
            group.buckets.push_back(Bucket{window, remaining, reset});
        }
        // A group with no usable bucket is left out, but its name stays taken, so a later group of
        // the same name is still skipped.
        if (group.buckets.empty())
            continue;
        groups.push_back(std::move(group));
    }
    // Also reached when the reply has groups but every bucket was dropped.
    if (groups.empty())
        return unavailable(kNoQuota);
    return current(std::move(groups));
}

AntigravityUsage AntigravityUsage::forDashboard(bool showPartnerModels) const {
    auto* c = std::get_if<Current>(&m_value);
    // Loading and unavailable values come back unchanged, and so does every group when partner
    // models are shown.
    if (!c || showPartnerModels)
        return *this;
    std::vector<Group> visible;
    for (const Group& group : c->groups)
        if (Text::lowercasedUnicode(group.name) != kPartnerGroup)
            visible.push_back(group);
    // Hiding the partner group can empty the list, which gets its own message rather than
    // kNoQuota.
    if (visible.empty())
        return unavailable(kNoVisibleQuota);
    return current(std::move(visible));
}

std::optional<double> AntigravityUsage::lowestRemaining(Bucket::Window window, Date now) const {
    auto* c = std::get_if<Current>(&m_value);
    if (!c)
        return std::nullopt;
    std::optional<double> lowest;
    // A bucket whose reset has already passed is ignored; one with no reset always counts.
    // Example: weekly shares 0.4 (reset passed) and 0.7 (reset ahead) give 0.7.
    for (const Group& group : c->groups)
        for (const Bucket& bucket : group.buckets)
            if (bucket.window == window && (!bucket.reset || *bucket.reset > now))
                lowest = lowest ? std::min(*lowest, bucket.remaining) : bucket.remaining;
    // None when the value is not current or no matching bucket is left.
    return lowest;
}

} // namespace lumetra
