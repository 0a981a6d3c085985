#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lumetra {

// The one channel through which every writer of a file in the data folder says how its write went: a
// failure with the file and the reason, and a later good write of the same file that clears it. The
// application state watches it to tell the user what is not being kept; the writers know nothing of the
// state. Process-wide and thread-safe: writers report from whichever queue they write on.
class WriteOutcomes final {
public:
    struct Failure {
        // The file that could not be written.
        std::filesystem::path file;
        // What the reason is about: the file itself, or its folder when the folder stopped the write
        // (a file cannot be made or replaced in it).
        std::filesystem::path subject;
        // Short, after the subject's name: "is not writable", "belongs to another user", "is on a
        // read-only file system", or "could not be written: the disk is full" and the like.
        std::string reason;
        // The error number that caused it, 0 when there was none (a refusal of ours).
        int error = 0;
        bool operator==(const Failure&) const = default;
    };

    static WriteOutcomes& shared();

    // A write of `file` failed with `error` (errno): the reason is worked out from the error and from
    // what stands at the path and its folder now.
    void failed(const std::filesystem::path& file, int error);
    // A write of `file` failed for a reason already worded; `subject` is the file when not given.
    void failed(const std::filesystem::path& file, std::string reason,
                std::optional<std::filesystem::path> subject = std::nullopt, int error = 0);
    // A write of `file` worked: a failure of that file standing is gone.
    void succeeded(const std::filesystem::path& file);
    // Either of the two: `written` false reads errno, so call it straight after the write. Returns
    // `written` and leaves errno as it found it.
    bool report(const std::filesystem::path& file, bool written);
    // Writes `data` over `file` as Files::writeAtomic does and reports how it went; leaves errno as the
    // write left it, for the caller's own log line.
    bool writeAtomic(const std::filesystem::path& file, std::string_view data,
                     std::optional<mode_t> mode = std::nullopt);
    // The same with the cause given (AtomicFile::error()): a failure without an error number (nothing was
    // refused by the system, as when we would not write through a link) is not reported.
    bool report(const std::filesystem::path& file, bool written, int error);

    // The failures standing, oldest first.
    std::vector<Failure> failures() const;
    // The same for files inside `folder` only.
    std::vector<Failure> failuresIn(const std::filesystem::path& folder) const;
    // Counts every change of the failures standing; an observer compares it to tell a change.
    std::uint64_t generation() const;

    // Called after every change of the failures standing (a new failure, a changed reason, one cleared),
    // on the thread that reported it, outside the channel's lock. Returns an id for removeObserver.
    std::uint64_t addObserver(std::function<void()> observer);
    void removeObserver(std::uint64_t id);

    // The reason words for a write of `file` that failed with `error`, and the subject they are about.
    static Failure describe(const std::filesystem::path& file, int error);

    // Forgets every failure (tests that share the process).
    void clear();

private:
    WriteOutcomes() = default;
    struct Impl;
    Impl& impl() const;
};

} // namespace lumetra
