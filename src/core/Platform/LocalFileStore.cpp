#include "core/Platform/LocalFileStore.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace lumetra::LocalFileStore {

namespace {

// Creates each missing folder of `path` owner-only, as the desktop's base-directory rules ask for a data
// folder: the journal, remembered accounts and logs are nobody else's business. Folders that already
// exist keep their modes.
void createPrivateFolders(const fs::path& path) {
    fs::path partial;
    for (const fs::path& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

fs::path baseDirectory() {
    return Paths::applicationSupport() / "Lumetra";
}

void ensureDirectories() {
    fs::path base = baseDirectory();
    createPrivateFolders(base / "logs");
    createPrivateFolders(base / "activity");
    fs::path journal = base / "snapshots.ndjson";
    if (!Files::exists(journal))
        Files::writeIfAbsent(journal, "", 0644);
}

} // namespace lumetra::LocalFileStore
