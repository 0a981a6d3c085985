/*
 * Keeps remembered accounts in a map keyed by id and mirrors the map to a JSON array file.
 * Readings enter through record, which keeps only fresh, high-confidence snapshots from two named
 * sources, and then through store, which rounds dates to file precision and decides whether to
 * write. The constructor runs load once, and save rewrites the whole file. m_persistedLastSeen
 * tracks what the file holds, so a changed lastSeen on its own is written at most every six hours.
 * m_saveFailed lets retryFailedSave repeat a failed write.
 */
#include "core/Accounts/AccountRegistry.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/JSONFileText.h"

#include <algorithm>

namespace lumetra {

namespace {

// A snapshot more than 600 s older than now does not qualify.
constexpr double kFreshReadingSeconds = 600;
// Six hours: how stale the file's lastSeen may become when nothing else about the account has
// changed.
constexpr double kLastSeenWriteInterval = 21600;

// Dates at the precision the file keeps, so that what was recorded equals what is read back later.
Date filePrecision(Date date) {
    return fromReferenceSeconds(toReferenceSeconds(date));
}

// Every account that store keeps passes through here, so the unchanged comparison in store
// compares loaded and new dates at the same precision.
RememberedAccount atFilePrecision(RememberedAccount account) {
    account.lastSeen = filePrecision(account.lastSeen);
    for (auto& window : account.windows)
        if (window.resetAt)
            window.resetAt = filePrecision(*window.resetAt);
    return account;
}

// Accepts a snapshot only for this provider and account, stamped no later than now and at most 600
// s before it, with a reset date, high confidence and one of the two named sources. A Claude
// window must be five-hour or seven-day, and its limitId, if present, must be "claude-" followed
// by the kind's raw string. A Codex limitId, if present, must be "codex".
bool qualifies(const UsageSnapshot& s, Provider provider, const std::string& accountKey, Date now) {
    if (s.provider != provider || s.accountKey != accountKey)
        return false;
    if (s.timestamp > now || secondsBetween(s.timestamp, now) > kFreshReadingSeconds)
        return false;
    if (!s.resetAt || s.sourceConfidence != SourceConfidence::high)
        return false;
    if (s.source != "codex.app-server" && s.source != "claude.oauth")
        return false;
    if (provider == Provider::claude) {
        if (s.windowKind != WindowKind::fiveHour && s.windowKind != WindowKind::sevenDay)
            return false;
        if (s.limitId && *s.limitId != "claude-" + rawString(s.windowKind))
            return false;
    }
    if (provider == Provider::codex && s.limitId && *s.limitId != "codex")
        return false;
    return true;
}

} // namespace

AccountRegistry::AccountRegistry(std::filesystem::path url)
    : m_url(std::move(url)), m_file(m_url, "accounts") {
    load();
}

std::filesystem::path AccountRegistry::defaultURL() {
    return LocalFileStore::baseDirectory() / "accounts.json";
}

void AccountRegistry::load() {
    auto file = m_file.read();
    if (file.status != StoredFile::Status::ok)
        return;
    auto json = JSONFileText::parse(file.data);
    // A file that parses but is not an array is rejected in the same way as one that does not
    // parse.
    if (json.is_discarded() || !json.is_array()) {
        m_file.reject(file.data);
        return;
    }
    // One entry this version cannot read must not cost the others: the next save would erase them all.
    for (const auto& element : json) {
        auto account = RememberedAccount::fromJson(element);
        if (!account)
            continue;
        const std::string id = account->id();
        // Loaded entries count as already written, so storing the same data again soon afterwards
        // need not rewrite the file.
        m_persistedLastSeen[id] = account->lastSeen;
        m_accounts[id] = std::move(*account);
    }
}

void AccountRegistry::save() {
    // The data folder is made on first use; a registry kept in another folder leaves it alone.
    if (m_url == defaultURL())
        LocalFileStore::ensureDirectories();
    auto array = nlohmann::json::array();
    for (const auto& [id, account] : m_accounts) {
        auto json = account.toJson();
        // One account that cannot be encoded abandons the whole save, so the file keeps its
        // previous contents.
        if (!json)
            return;
        array.push_back(std::move(*json));
    }
    // This must come before the write, so that a file rejected at load is set aside before it is
    // replaced.
    m_file.setAsideBeforeWrite();
    m_saveFailed = !WriteOutcomes::shared().writeAtomic(m_url, JSONFileText::dump(array));
    if (m_saveFailed)
        return;
    // Only a successful write changes what the file is known to hold.
    m_persistedLastSeen.clear();
    for (const auto& [id, account] : m_accounts)
        m_persistedLastSeen[id] = account.lastSeen;
}

void AccountRegistry::record(Provider provider, const std::string& accountKey, const std::string& label,
                             const SnapshotList& snapshots, Date now) {
    // Holds the newest qualifying snapshot per window kind, as pointers into `snapshots`, which
    // are only used within this call.
    std::map<WindowKind, const UsageSnapshot*> newest;
    for (const auto& s : snapshots) {
        if (!qualifies(s, provider, accountKey, now))
            continue;
        auto& chosen = newest[s.windowKind];
        if (!chosen || s.timestamp > chosen->timestamp)
            chosen = &s;
    }
    if (newest.empty())
        return;

    // Starting lastSeen at Date::min() lets the max below take the newest chosen timestamp:
    // snapshots at 12:00 and 12:03 give 12:03.
    RememberedAccount account{provider, accountKey, label, {}, Date::min(), true};
    for (const auto& [kind, s] : newest) {
        account.windows.push_back({kind, s->usedPercent, s->resetAt});
        account.lastSeen = std::max(account.lastSeen, s->timestamp);
    }
    // Sorting by the kind's raw value makes the same readings, received in any order, compare
    // equal in store.
    std::sort(account.windows.begin(), account.windows.end(),
              [](const auto& a, const auto& b) { return rawValue(a.windowKind) < rawValue(b.windowKind); });
    store(std::move(account));
}

void AccountRegistry::record(Provider provider, const std::string& accountKey, const std::string& label,
                             const std::vector<RememberedWindow>& windows, Date now) {
    // Unlike the snapshot overload, nothing is filtered: the windows are stored as given, with
    // lastSeen set to now.
    store(RememberedAccount{provider, accountKey, label, windows, now, true});
}

void AccountRegistry::store(RememberedAccount account) {
    account = atFilePrecision(std::move(account));
    const std::string id = account.id();
    auto current = m_accounts.find(id);
    // Unchanged means the same label and windows on an entry that is already verified; a newer
    // lastSeen alone does not count as a change.
    const bool unchanged = current != m_accounts.end() && current->second.label == account.label &&
                           current->second.windows == account.windows &&
                           current->second.verifiedObservation == true;
    const Date lastSeen = account.lastSeen;
    m_accounts[id] = std::move(account);

    // Only a newer lastSeen: write it now and then rather than after every refresh.
    auto persisted = m_persistedLastSeen.find(id);
    // Example: the file holds 08:00 and the same data arrives at 12:00; 4 h is under 6 h, so
    // nothing is written, and at 14:30 it is written. A new or changed entry always writes.
    if (unchanged && persisted != m_persistedLastSeen.end() &&
        secondsBetween(persisted->second, lastSeen) < kLastSeenWriteInterval)
        return;
    save();
}

void AccountRegistry::prune(int days, Date now) {
    // Example: 30 days gives a cutoff 2,592,000 s before now; an account seen exactly at the
    // cutoff stays.
    const Date cutoff = addSeconds(now, -static_cast<double>(days) * 86400.0);
    const auto before = m_accounts.size();
    std::erase_if(m_accounts, [&](const auto& entry) { return entry.second.lastSeen < cutoff; });
    // Writes only when something was removed.
    if (m_accounts.size() != before)
        save();
}

std::vector<RememberedAccount> AccountRegistry::inactive(Provider provider,
                                                         const std::optional<std::string>& activeKey) const {
    std::vector<RememberedAccount> result;
    for (const auto& [id, account] : m_accounts) {
        // Entries loaded without verifiedObservation, or with it set to false, are never returned.
        if (account.provider != provider || account.verifiedObservation != true)
            continue;
        if (activeKey && account.accountKey == *activeKey)
            continue;
        result.push_back(account);
    }
    // The stable sort keeps the map's id order among accounts last seen at the same moment.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.lastSeen > b.lastSeen; });
    return result;
}

bool AccountRegistry::reset() {
    m_file.setAsideBeforeWrite();
    if (!WriteOutcomes::shared().writeAtomic(m_url, "[]"))
        return false;
    // Memory is cleared only after the empty array is on disk, so a failed write forgets nothing.
    m_accounts.clear();
    m_persistedLastSeen.clear();
    m_saveFailed = false;
    return true;
}

void AccountRegistry::retryFailedSave() {
    if (m_saveFailed)
        save();
}

} // namespace lumetra
