#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace lumetra {

// One of our own files, read by its store and later replaced by it. A file that is there but cannot be
// read, or whose bytes do not decode, may still hold what the user needs, so the store's first write
// never goes over it blindly: first it is set aside as "<name>.bak" (moved when it could not be read,
// copied owner-only when it could), with a log line. An existing backup is never replaced. Every store
// of ours reads and writes through one of these, so none of them can drift from the rule.
class StoredFile final {
public:
    // `label` names the file in log lines ("settings", "accounts"). `logsLoad`: whether this logs a
    // warning when the file cannot be used at start; off for a store that logs that itself.
    StoredFile(std::filesystem::path url, std::string label, std::uint64_t maxBytes = UINT64_MAX,
               bool logsLoad = true);
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    enum class Status { ok, missing, unreadable, undecodable };
    struct Read {
        Status status = Status::missing;
        std::string data;   // the bytes when `ok`
        std::string reason; // why it is `unreadable`, fit for a log line
    };

    const std::filesystem::path& url() const { return m_url; }

    // Reads the whole file. One that cannot be read is marked to be moved aside before the next write.
    Read read();
    // The bytes `read` gave do not make sense to the store: they are kept aside before the next write.
    void reject(const std::string& bytes);

    // read, then `decode` over the bytes; whatever it rejects (returns none for) is kept aside. None when
    // the file is missing, unreadable or undecodable.
    template <typename Decode> auto load(Decode&& decode) -> decltype(decode(std::string{})) {
        Read file = read();
        if (file.status != Status::ok)
            return {};
        auto value = decode(file.data);
        if (!value)
            reject(file.data);
        return value;
    }

    // For a decoder with many ways out: the bytes are rejected when this goes, unless accepted first.
    class Decoding {
    public:
        Decoding(StoredFile& file, std::string bytes) : m_file(file), m_bytes(std::move(bytes)) {}
        ~Decoding() {
            if (!m_accepted)
                m_file.reject(m_bytes);
        }
        Decoding(const Decoding&) = delete;
        Decoding& operator=(const Decoding&) = delete;
        void accept() { m_accepted = true; }

    private:
        StoredFile& m_file;
        std::string m_bytes;
        bool m_accepted = false;
    };

    // Call before the store replaces or removes the file: sets aside what the last read could not use.
    void setAsideBeforeWrite();

    // "<url>.bak".
    std::filesystem::path backupPath() const;

    // Why the last read found the file there but could not read it; none when it could, or it was missing.
    std::optional<std::string> unreadable();

private:
    const std::filesystem::path m_url;
    const std::string m_label;
    const std::uint64_t m_maxBytes;
    const bool m_logsLoad;
    std::mutex m_mutex;
    bool m_moveUnreadable = false;
    std::optional<std::string> m_unreadable;
    std::optional<std::string> m_undecodable; // the bytes to keep, while the file still holds them
};

} // namespace lumetra
