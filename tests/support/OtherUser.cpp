/*
 * Lets permission tests run as an ordinary user when the tests run as root. It hands files to that
 * user, runs a body in a forked child that has dropped to that user, builds a setpriv prefix for
 * starting commands, and moves the built program into a temporary folder that everyone can open
 * when that user cannot reach it. The functions share only kOrdinaryUid and kOrdinaryGid and one
 * process-wide table of moved layouts, which a mutex guards and which is deleted at exit.
 */
#include "support/OtherUser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumetra::testing {

// Only root counts here: any other effective user already is the ordinary user, so nothing needs
// to change hands.
bool ordinaryUserIsSomeoneElse() {
    return ::geteuid() == 0;
}

// Returns "" at once, changing nothing, when no switch is needed. Otherwise it walks the whole
// tree, stops at the first path that fails and reports it.
std::string handToOrdinaryUser(const std::filesystem::path& folder, const std::filesystem::path& keep) {
    if (!ordinaryUserIsSomeoneElse())
        return {};
    // A file gone before it is reached (the logger's temporary file, renamed away) needs no owner.
    auto hand = [](const std::filesystem::path& path) {
        // lchown changes a symbolic link itself and never its target. ENOENT counts as success.
        return ::lchown(path.c_str(), kOrdinaryUid, kOrdinaryGid) == 0 || errno == ENOENT
                   ? std::string()
                   : path.string() + ": " + std::strerror(errno);
    };
    // The error_code form keeps a failing walk from throwing. The error is checked only after the
    // loop has ended.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path() != keep)
            if (auto failed = hand(entry.path()); !failed.empty())
                return failed;
    if (error)
        return folder.string() + ": " + error.message();
    // The folder itself is handed over last, after everything inside it.
    return hand(folder);
}

// A pipe carries the body's string back to the parent. Exit code 3 means the switch failed, 4
// means the write failed, and any nonzero code or any death by signal gives nullopt.
std::optional<std::string> runAsOrdinaryUser(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // setgroups and setgid must come before setuid, because once root is given up the other
        // two calls are refused.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryGid) != 0 || ::setuid(kOrdinaryUid) != 0)
                ::_exit(3);
        }
        // The child leaves through _exit, which skips static destructors such as Layouts'. Those
        // would otherwise delete folders that the parent still uses.
        const std::string answer = body();
        size_t written = 0;
        while (written < answer.size()) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + written, answer.size() - written);
            if (n <= 0)
                ::_exit(4);
            written += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // The parent reads to end of file before it waits. A child whose answer is larger than the
    // pipe can hold would otherwise block on write forever.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

// Tries two usual setpriv locations in turn and uses the first that is executable.
std::optional<std::vector<std::string>> ordinaryUserPrefix() {
    if (::geteuid() != 0)
        return std::vector<std::string>{};
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(setpriv, X_OK) == 0)
            return std::vector<std::string>{setpriv, "--reuid=" + std::to_string(kOrdinaryUid),
                                            "--regid=" + std::to_string(kOrdinaryGid), "--clear-groups",
                                            "--"};
    return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

// A file of the layout in its new place: a hard link where the two share a file system, else a copy.
bool place(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return !error;
}

// A folder that already exists is no error, since create_directories returns false with no error
// code. Mode 0755 lets the ordinary user traverse and list it.
bool placeTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::create_directories(to, error) && error)
        return false;
    ::chmod(to.c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(from, error)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_directory() ? !placeTree(entry.path(), target) : !place(entry.path(), target))
            return false;
    }
    return !error;
}

// The folders made for this process, removed when it ends.
struct Layouts {
    std::mutex lock;
    std::map<fs::path, fs::path> made; // binary → its reachable copy
    ~Layouts() {
        for (const auto& [binary, copy] : made) {
            std::error_code ignored;
            fs::remove_all(copy.parent_path().parent_path(), ignored);
        }
    }
};

} // namespace

// For build/bin/lumetra the share folder is build/share/lumetra. The probe runs as the ordinary
// user, and a failed probe (nullopt) never equals "yes", so it also leads to copying.
fs::path programForOrdinaryUser(const fs::path& binary) {
    const fs::path share = binary.parent_path().parent_path() / "share" / "lumetra";
    if (!ordinaryUserIsSomeoneElse())
        return binary;
    const auto reachable = runAsOrdinaryUser([&] {
        return std::string(
            ::access(binary.c_str(), X_OK) == 0 && ::access(share.c_str(), R_OK | X_OK) == 0 ? "yes" : "no");
    });
    if (reachable == "yes")
        return binary;
    // The lock makes concurrent callers for one binary build a single copy and then reuse it from
    // the map.
    static Layouts layouts;
    std::lock_guard guard(layouts.lock);
    if (auto found = layouts.made.find(binary); found != layouts.made.end())
        return found->second;
    // mkdtemp creates the folder with mode 0700, hence the chmod to 0755 that follows.
    std::string folder = (fs::temp_directory_path() / "lumetra-program-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return binary;
    ::chmod(folder.c_str(), 0755);
    const fs::path root(folder);
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    ::chmod(bin.c_str(), 0755);
    // place runs before the && with placed, so each file is still tried after an earlier failure.
    bool placed = placeTree(share, root / "share" / "lumetra");
    ::chmod((root / "share").c_str(), 0755);
    // The program starts the desktop program beside it.
    for (const fs::path& name : {binary.filename(), fs::path("lumetra-desktop")})
        if (fs::exists(binary.parent_path() / name))
            placed = place(binary.parent_path() / name, bin / name) && placed;
    // Any failure removes the partial copy and returns the original path, so callers always get a
    // usable path.
    if (!placed) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        return binary;
    }
    return layouts.made[binary] = bin / binary.filename();
}

} // namespace lumetra::testing
