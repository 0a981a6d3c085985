#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumetra::testing {

// What a user's machine can have where a file belongs. Each kind is made fresh at a path whose parent
// exists; `name` is for test messages.
enum class SpecialFile { fifo, folder, symlinkLoop, device };
const char* name(SpecialFile kind);
void makeSpecialFile(SpecialFile kind, const std::filesystem::path& at);
inline constexpr SpecialFile kUnusualFiles[] = {SpecialFile::fifo, SpecialFile::folder,
                                                SpecialFile::symlinkLoop, SpecialFile::device};
// What is at the path now, without following a link: "fifo", "folder", "symlink", "device", "file".
std::string kindAt(const std::filesystem::path& path);

// Writes `head`, then `filler` up to `size` bytes in all, the last being a line feed: a file that really
// is that large on disk (not sparse), its folder made first.
void writeLargeFile(const std::filesystem::path& path, const std::string& head, char filler,
                    std::uintmax_t size);

// Runs `work` and waits up to `limit` for it. A reader stuck opening one of the `fifos`, or a writer stuck
// opening or writing one, is set free from the other end, so that a hang shows as a failed test rather
// than a test that never ends.
bool finishesWithin(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos,
                    std::chrono::milliseconds limit = std::chrono::seconds(3));

} // namespace lumetra::testing
