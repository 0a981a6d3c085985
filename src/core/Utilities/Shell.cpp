/*
 * Finds executables on PATH plus fixed folders, and runs a child through `posix_spawn` with stdout
 * and stderr on non-blocking pipes. `run` loops through four steps: drain each pipe by a bounded
 * amount, try to reap the child without blocking, check the deadline, then poll the open pipes for
 * up to 20 ms. On time-out or too much output it kills the child's whole process group and waits
 * up to one real second for the reap. `SpawnResources` closes every descriptor and destroys the
 * spawn objects on each return path.
 */
#include "core/Utilities/Shell.h"

#include "core/Utilities/AppLogger.h"

#include <unicode/unistr.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumetra::Shell {

namespace {

// Searched after every PATH entry, so a PATH entry wins over these.
const char* const kFixedFolders[] = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"};

using Uptime = std::chrono::steady_clock;

// Both read ends and the spawn objects, released on every path.
struct SpawnResources {
    int outRead = -1, outWrite = -1, errRead = -1, errWrite = -1;
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool actionsReady = false, attributesReady = false;

    ~SpawnResources() {
        for (int fd : {outRead, outWrite, errRead, errWrite})
            if (fd >= 0)
                ::close(fd);
        if (actionsReady)
            posix_spawn_file_actions_destroy(&actions);
        if (attributesReady)
            posix_spawnattr_destroy(&attributes);
    }
    void closeWriteEnds() {
        ::close(outWrite);
        ::close(errWrite);
        outWrite = errWrite = -1;
    }
};

struct Stream {
    int fd;
    // Starts at the output limit and shrinks with each chunk kept.
    std::size_t room; // how many more bytes this output may keep
    std::string bytes;
    bool open = true;
};

// Moves at most 8 × 8 KiB so that one busy pipe cannot starve the other or the time-out check. Bytes
// past the stream's room are not kept: `exceeded` is set and the child is stopped instead.
void drain(Stream& stream, bool& exceeded) {
    if (!stream.open || exceeded)
        return;
    char scratch[8192];
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t n = ::read(stream.fd, scratch, sizeof scratch);
        if (n > 0) {
            // A chunk that does not fit is dropped whole; no part of it is appended.
            if (static_cast<size_t>(n) > stream.room) {
                exceeded = true;
                return;
            }
            stream.room -= static_cast<size_t>(n);
            stream.bytes.append(scratch, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            stream.open = false;
            return;
        }
        if (errno == EINTR)
            continue;
        // Any other read error is treated as the end of that stream.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            stream.open = false;
        return;
    }
}

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string repairedUTF8(const std::string& bytes) {
    if (bytes.empty())
        return {};
    // ICU replaces every ill-formed sequence with U+FFFD on the way in.
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decodes the wait status by hand: nonzero low seven bits are the terminating signal, otherwise
// the next byte is the exit code. For example, 0x0100 gives 1 and 0x0009 gives 9.
int exitCode(int waitStatus) {
    int signal = waitStatus & 0x7f;
    return signal != 0 ? signal : (waitStatus >> 8) & 0xff;
}

} // namespace

std::optional<std::string> which(const std::string& name) {
    // A name containing a slash is not searched; `run` takes such paths directly.
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view piece = rest.substr(0, colon);
            // Empty PATH pieces are skipped rather than taken as the current folder.
            if (!piece.empty())
                folders.emplace_back(piece);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.insert(folders.end(), std::begin(kFixedFolders), std::end(kFixedFolders));
    for (const auto& folder : folders) {
        // Relative folders are skipped, so the answer never depends on the working directory.
        if (folder.front() != '/')
            continue;
        std::string candidate = (std::filesystem::path(folder) / name).string();
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<Result> run(const std::string& path, const std::vector<std::string>& arguments,
                          std::optional<std::chrono::duration<double>> timeout, const WaitClock& clock,
                          std::size_t outputLimit) {
    // Declared first, so its destructor releases pipes and spawn objects on every early return
    // below.
    SpawnResources r;
    // Close-on-exec from birth: a child spawned by another thread meanwhile must not inherit these.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return std::nullopt;
    r.outRead = outPipe[0];
    r.outWrite = outPipe[1];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return std::nullopt;
    r.errRead = errPipe[0];
    r.errWrite = errPipe[1];

    if (posix_spawn_file_actions_init(&r.actions) != 0)
        return std::nullopt;
    r.actionsReady = true;
    if (posix_spawnattr_init(&r.attributes) != 0)
        return std::nullopt;
    r.attributesReady = true;
    // Process group 0 makes the child the leader of a new group whose id is its pid. That is what
    // lets `kill(-pid, ...)` reach its descendants too.
    if (posix_spawnattr_setflags(&r.attributes, POSIX_SPAWN_SETPGROUP) != 0 ||
        posix_spawnattr_setpgroup(&r.attributes, 0) != 0)
        return std::nullopt;
    // Descriptor 0 stays inherited; 1 and 2 become the pipes; everything above is closed in the child,
    // including descriptors the rest of the process opened without close-on-exec.
    if (posix_spawn_file_actions_adddup2(&r.actions, r.outWrite, 1) != 0 ||
        posix_spawn_file_actions_adddup2(&r.actions, r.errWrite, 2) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(&r.actions, 3) != 0)
        return std::nullopt;
    // Non-blocking reads let `drain` return on EAGAIN instead of stalling the loop.
    if (!setNonBlocking(r.outRead) || !setNonBlocking(r.errRead))
        return std::nullopt;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, path.c_str(), &r.actions, &r.attributes, argv.data(), environ);
    if (spawnError != 0) {
        AppLogger::shared().error("Shell.run failed (errno " + std::to_string(spawnError) + ")");
        return std::nullopt;
    }
    // The parent's copies must close, or reads would never see end of file after the child and its
    // descendants close theirs.
    r.closeWriteEnds();

    std::optional<WaitClock::TimePoint> deadline;
    if (timeout) {
        // A negative time-out counts as zero. The loop still drains and tries one reap before the
        // first deadline check, so a child that already finished can succeed.
        double seconds = std::max(0.0, timeout->count());
        deadline = clock.now() +
                   std::chrono::duration_cast<WaitClock::Duration>(std::chrono::duration<double>(seconds));
    }

    Stream out{r.outRead, outputLimit, {}}, err{r.errRead, outputLimit, {}};
    bool tooLong = false;
    bool reaped = false;
    int waitStatus = 0;
    bool timedOut = false;
    for (;;) {
        drain(out, tooLong);
        drain(err, tooLong);
        if (tooLong)
            break;
        if (!reaped) {
            if (::waitpid(pid, &waitStatus, WNOHANG) == pid) {
                reaped = true;
                // Reaping alone is not enough to stop; both pipes must also be at end of file so
                // no output is lost.
                if (!out.open && !err.open)
                    break;
            }
        } else if (!out.open && !err.open) {
            // The child is gone, but a descendant may still have held its pipes until now.
            break;
        }
        int waitMs = 20;
        if (deadline) {
            auto now = clock.now();
            if (now >= *deadline) {
                timedOut = true;
                break;
            }
            // Rounds down; for example, 7.9 ms left waits 7 ms, and 0 left makes poll return at
            // once.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count();
            if (left < waitMs)
                waitMs = static_cast<int>(left);
        }
        // A descriptor of -1 is ignored by poll, so closed streams are not watched.
        pollfd fds[2] = {{out.open ? out.fd : -1, POLLIN, 0}, {err.open ? err.fd : -1, POLLIN, 0}};
        ::poll(fds, 2, waitMs);
    }

    if (timedOut || tooLong) {
        ::kill(-pid, SIGKILL);
        // How long the kernel takes to reap a killed child is not the caller's time-out: real time.
        if (!reaped) {
            auto limit = Uptime::now() + std::chrono::seconds(1);
            while (!reaped && Uptime::now() < limit) {
                if (::waitpid(pid, &waitStatus, WNOHANG) == pid)
                    reaped = true;
                else
                    ::usleep(1000);
            }
        }
        // Only the time-out case collects anything here, since `drain` returns at once when
        // `tooLong` is set.
        drain(out, tooLong);
        drain(err, tooLong);
        if (!reaped) {
            AppLogger::shared().error("Shell.run timed out before task termination was confirmed");
            return std::nullopt;
        }
    }

    if (tooLong) {
        AppLogger::shared().warn("Shell.run stopped " + std::filesystem::path(path).filename().string() +
                                 ": output over " + std::to_string(outputLimit) + " bytes");
        Result result;
        result.status = exitCode(waitStatus);
        // A child that exited 0 just before the kill still reports SIGKILL, so a stopped run never
        // looks successful.
        if (result.status == 0)
            result.status = SIGKILL;
        result.outputTooLong = true;
        return result;
    }

    Result result;
    // After a time-out the child's own status is replaced by 124.
    result.status = timedOut ? 124 : exitCode(waitStatus);
    result.output = repairedUTF8(out.bytes);
    result.errorOutput = repairedUTF8(err.bytes);
    return result;
}

} // namespace lumetra::Shell
