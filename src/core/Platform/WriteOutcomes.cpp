/*
 * Keeps one record for the whole process of files whose last write failed, each with a readable
 * reason and the path to blame. Writes report through failed, succeeded or report: a failure
 * replaces any standing one for the same file, and a success removes it. Each real change bumps
 * the generation and calls every observer outside the lock, on the reporting thread. describe
 * turns an errno value into the reason.
 */
#include "core/Platform/WriteOutcomes.h"

#include "core/Platform/Files.h"
#include "core/Platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra {

namespace {

// Whether we (as the effective user, the one the writes run as) may do `mode` at `path`.
bool allowed(const fs::path& path, int mode) {
    // AT_EACCESS checks with the effective user and group. An empty path comes from a bare file
    // name with no folder, and it means the current folder.
    return ::faccessat(AT_FDCWD, path.empty() ? "." : path.c_str(), mode, AT_EACCESS) == 0;
}

} // namespace

struct WriteOutcomes::Impl {
    mutable std::mutex lock;
    std::vector<Failure> failures; // oldest first
    // Bumped on every change to failures, so a reader can tell whether its copy is stale.
    std::uint64_t generation = 0;
    std::map<std::uint64_t, std::function<void()>> observers;
    std::uint64_t nextObserver = 1;

    // Observers are copied under the lock and called after it is released. An observer may
    // therefore read failures or remove itself without deadlocking.
    void notify() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard held(lock);
            for (const auto& [id, observer] : observers)
                calls.push_back(observer);
        }
        for (const auto& call : calls)
            call();
    }
};

WriteOutcomes& WriteOutcomes::shared() {
    static WriteOutcomes channel;
    return channel;
}

WriteOutcomes::Impl& WriteOutcomes::impl() const {
    // The state is one static object, so every WriteOutcomes instance shares the same failures,
    // generation and observers.
    static Impl state;
    return state;
}

WriteOutcomes::Failure WriteOutcomes::describe(const fs::path& file, int error) {
    // The subject starts as the file itself. Only the folder cases below replace it.
    Failure failure{file, file, {}, error};
    const fs::path folder = file.parent_path();
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        failure.reason = "could not be written: the disk is full";
        return failure;
    case EROFS:
        failure.subject = folder;
        failure.reason = "is on a read-only file system";
        return failure;
    case ENOTDIR:
        failure.subject = folder;
        failure.reason = "is not a folder";
        return failure;
    case EACCES:
    case EPERM: {
        // What a write reaches: the target of a link, as the atomic writes write there.
        struct ::stat st {};
        // stat follows links, and only a regular file counts as existing. A missing file, or a
        // folder at the path, falls through to the folder checks.
        const bool exists = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const bool anotherUsers = exists && st.st_uid != ::geteuid();
        // A file that is there and cannot be opened for writing is the file's fault, and so is another
        // user's file that we may not hand back to them when it is replaced (EPERM); otherwise the folder
        // would not take a new file or the rename.
        if (exists && (!allowed(file, W_OK) || (anotherUsers && error == EPERM))) {
            failure.reason = anotherUsers ? "belongs to another user" : "is not writable";
            return failure;
        }
        // The folder needs both write and search permission to take a new file or the rename.
        if (!allowed(folder, W_OK | X_OK)) {
            struct ::stat folderStat {};
            failure.subject = folder;
            failure.reason = ::stat(folder.c_str(), &folderStat) == 0 && folderStat.st_uid != ::geteuid()
                                 ? "belongs to another user"
                                 : "is not writable";
            return failure;
        }
        // Neither check explains the refusal, so the file itself is blamed.
        failure.reason = "is not writable";
        return failure;
    }
    default:
        // For example, EIO gives "could not be written (input/output error)".
        failure.reason = "could not be written (" + Text::errorText(error) + ")";
        return failure;
    }
}

void WriteOutcomes::failed(const fs::path& file, int error) {
    Failure failure = describe(file, error);
    failed(file, std::move(failure.reason), std::move(failure.subject), error);
}

void WriteOutcomes::failed(const fs::path& file, std::string reason, std::optional<fs::path> subject,
                           int error) {
    Impl& state = impl();
    Failure failure{file, subject ? std::move(*subject) : file, std::move(reason), error};
    {
        std::lock_guard held(state.lock);
        auto it = std::find_if(state.failures.begin(), state.failures.end(),
                               [&](const Failure& standing) { return standing.file == file; });
        if (it != state.failures.end()) {
            // An identical failure reported again changes nothing: the generation is not bumped
            // and no observer is called.
            if (*it == failure)
                return;
            *it = std::move(failure);
        } else {
            state.failures.push_back(std::move(failure));
        }
        ++state.generation;
    }
    state.notify();
}

void WriteOutcomes::succeeded(const fs::path& file) {
    Impl& state = impl();
    {
        std::lock_guard held(state.lock);
        auto it = std::find_if(state.failures.begin(), state.failures.end(),
                               [&](const Failure& standing) { return standing.file == file; });
        if (it == state.failures.end())
            return;
        state.failures.erase(it);
        ++state.generation;
    }
    state.notify();
}

bool WriteOutcomes::report(const fs::path& file, bool written) {
    // errno is captured first because succeeded or failed may change it.
    const int error = errno;
    if (written)
        succeeded(file);
    else
        failed(file, error);
    // The caller may still log the cause.
    errno = error;
    return written;
}

bool WriteOutcomes::writeAtomic(const fs::path& file, std::string_view data, std::optional<mode_t> mode) {
    return report(file, Files::writeAtomic(file, data, mode));
}

// A failed write with an error of 0 records nothing, and any standing failure for the file stays
// in place.
bool WriteOutcomes::report(const fs::path& file, bool written, int error) {
    if (written)
        succeeded(file);
    else if (error != 0)
        failed(file, error);
    return written;
}

std::vector<WriteOutcomes::Failure> WriteOutcomes::failures() const {
    std::lock_guard held(impl().lock);
    return impl().failures;
}

std::vector<WriteOutcomes::Failure> WriteOutcomes::failuresIn(const fs::path& folder) const {
    const fs::path inside = folder.lexically_normal();
    std::vector<Failure> found;
    std::lock_guard held(impl().lock);
    for (const Failure& failure : impl().failures) {
        // For example, with folder /a/b, the file /a/b/c/x gives "c/x" and is kept, while /a/y
        // gives "../y" and is dropped. Paths that cannot be related give an empty result and are
        // dropped.
        const fs::path relative = failure.file.lexically_normal().lexically_relative(inside);
        if (!relative.empty() && *relative.begin() != "..")
            found.push_back(failure);
    }
    return found;
}

std::uint64_t WriteOutcomes::generation() const {
    std::lock_guard held(impl().lock);
    return impl().generation;
}

std::uint64_t WriteOutcomes::addObserver(std::function<void()> observer) {
    std::lock_guard held(impl().lock);
    const std::uint64_t id = impl().nextObserver++;
    impl().observers.emplace(id, std::move(observer));
    return id;
}

void WriteOutcomes::removeObserver(std::uint64_t id) {
    std::lock_guard held(impl().lock);
    impl().observers.erase(id);
}

// Clearing an empty record neither bumps the generation nor notifies.
void WriteOutcomes::clear() {
    {
        std::lock_guard held(impl().lock);
        if (impl().failures.empty())
            return;
        impl().failures.clear();
        ++impl().generation;
    }
    impl().notify();
}

} // namespace lumetra
