#pragma once

#include "core/Accounts/RememberedAccount.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Storage/StoredFile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Every account seen signed in, with its last verified quota windows, so the dashboard can show how the
// other accounts stand after a switch. Memory is authoritative; "accounts.json" is its last written
// copy. The outcome of every write goes to WriteOutcomes. Not thread-safe: one thread at a time.
class AccountRegistry final {
public:
    // Loads the file at once. An unreadable or undecodable file gives an empty registry and is set aside
    // as "accounts.json.bak" before the next write; entries that do not decode are skipped so the rest
    // survive.
    explicit AccountRegistry(std::filesystem::path url = defaultURL());

    static std::filesystem::path defaultURL();
    const std::filesystem::path& url() const { return m_url; }

    // Remembers the account from its fresh, high-confidence readings from the provider's own account
    // endpoint: the newest of each window kind. Without one, nothing changes.
    void record(Provider provider, const std::string& accountKey, const std::string& label,
                const SnapshotList& snapshots, Date now);
    // Remembers the account with exactly these windows, seen now.
    void record(Provider provider, const std::string& accountKey, const std::string& label,
                const std::vector<RememberedWindow>& windows, Date now);
    // Forgets accounts last seen more than `days` days before now.
    void prune(int days, Date now);
    // The verified accounts of the provider other than the active one, newest first.
    std::vector<RememberedAccount> inactive(Provider provider,
                                            const std::optional<std::string>& activeKey) const;
    // Empties the file and the registry; false (and nothing forgotten) when the file cannot be written.
    bool reset();
    // Writes the registry again when the last write of a change failed; nothing otherwise.
    void retryFailedSave();

    const std::map<std::string, RememberedAccount>& accounts() const { return m_accounts; }

private:
    void load();
    void save();
    void store(RememberedAccount account);

    std::filesystem::path m_url;
    StoredFile m_file;
    // The lastSeen of each id as the file holds it, as far as this instance knows.
    std::map<std::string, Date> m_persistedLastSeen;
    std::map<std::string, RememberedAccount> m_accounts;
    // The last write failed: memory holds what the file does not.
    bool m_saveFailed = false;
};

} // namespace lumetra
