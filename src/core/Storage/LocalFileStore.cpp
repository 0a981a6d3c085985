/*
 * Places the Lumetra folder under the platform's application support path and creates its folders
 * and an empty snapshots journal.
 */
#include "Storage/LocalFileStore.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

namespace fs = std::filesystem;

namespace lumetra::LocalFileStore {

fs::path baseDirectory() {
    return Paths::applicationSupport() / "Lumetra";
}

void ensureDirectories() {
    // Directory errors land in ec and are ignored.
    std::error_code ec;
    fs::path base = baseDirectory();
    fs::create_directories(base, ec);
    fs::create_directories(base / "logs", ec);
    fs::create_directories(base / "activity", ec);
    fs::path journal = base / "snapshots.ndjson";
    // The journal is created only when missing, with mode 0644; existing content is never touched.
    if (!Files::exists(journal))
        Files::writeIfAbsent(journal, "", 0644);
}

} // namespace lumetra::LocalFileStore
