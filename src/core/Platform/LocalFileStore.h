#pragma once

#include <filesystem>

namespace lumetra::LocalFileStore {

// The data folder: "Lumetra" in the application-support folder. Computed on every call; creates nothing.
std::filesystem::path baseDirectory();
// Creates the folder, "logs", "activity" and an empty "snapshots.ndjson" where missing. Never fails;
// an existing journal is never touched.
void ensureDirectories();

} // namespace lumetra::LocalFileStore
