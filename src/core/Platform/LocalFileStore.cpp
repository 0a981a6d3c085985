#include "core/Platform/LocalFileStore.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Platform/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::LocalFileStore {

namespace {

// Creates each missing folder of `path` owner-only, as the desktop's base-directory rules ask for a data
// folder: the journal, remembered accounts and logs are nobody else's business. Folders that already
// exist keep their modes. Returns the error that stopped it, with the folder it was making, or 0.
struct CreateFailure {
    int error = 0;
    fs::path at;
};

CreateFailure createPrivateFolders(const fs::path& path) {
    fs::path partial;
    for (const fs::path& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return {errno, partial};
    }
    return {};
}

// Why an existing entry at the folder's place cannot be used as the data folder, if it cannot.
std::optional<std::string> unusableEntry(const fs::path& folder) {
    struct ::stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "could not be read (" + Text::errorText(errno) + ")";
    if (S_ISREG(st.st_mode))
        return std::string("is a file, not a folder");
    if (!S_ISDIR(st.st_mode))
        return std::string("is not a folder");
    // Creating, replacing and renaming files needs write and search on the folder itself.
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return std::nullopt;
    if (errno == EROFS)
        return std::string("is on a read-only file system");
    if (st.st_uid != ::geteuid())
        return std::string("belongs to another user");
    return std::string("is not writable");
}

// Whether the journal in `base` can still be appended to: it and its lock are regular files we may write.
bool journalTakesAppends(const fs::path& base) {
    for (const char* name : {"snapshots.ndjson", "snapshots.ndjson.lock"}) {
        const fs::path file = base / name;
        struct ::stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
    }
    return true;
}

} // namespace

fs::path baseDirectory() {
    return Paths::applicationSupport() / "Lumetra";
}

namespace {

void ensureDirectoriesIn(const fs::path& base) {
    createPrivateFolders(base / "logs");
    createPrivateFolders(base / "activity");
    fs::path journal = base / "snapshots.ndjson";
    if (!Files::exists(journal))
        Files::writeIfAbsent(journal, "", 0644);
}

} // namespace

void ensureDirectories() {
    ensureDirectoriesIn(baseDirectory());
}

std::string FolderProblem::line() const {
    return "The data folder " + folder.string() + " " + reason + ".";
}

std::optional<FolderProblem> checkUsable() {
    return checkUsable(baseDirectory());
}

std::optional<FolderProblem> checkUsable(const fs::path& base) {
    if (const CreateFailure failure = createPrivateFolders(base); failure.error != 0) {
        switch (failure.error) {
        case ENOTDIR:
            // Some folder on the way is a file: name it, it is what the user has to move.
            for (fs::path at = failure.at.parent_path(); !at.empty() && at != at.root_path();
                 at = at.parent_path()) {
                struct ::stat st {};
                if (::stat(at.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                    return FolderProblem{base, "cannot be made: " + at.string() + " is a file, not a folder"};
            }
            break;
        case EACCES:
        case EPERM:
            return FolderProblem{base,
                                 "cannot be made: " + failure.at.parent_path().string() + " is not writable"};
        case EROFS:
            return FolderProblem{base, "cannot be made: the file system is read-only"};
        default:
            break;
        }
        return FolderProblem{base, "cannot be made (" + Text::errorText(failure.error) + ")"};
    }
    if (auto reason = unusableEntry(base))
        return FolderProblem{base, *reason, journalTakesAppends(base)};
    ensureDirectoriesIn(base);
    return std::nullopt;
}

} // namespace lumetra::LocalFileStore
